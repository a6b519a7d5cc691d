/* SPDX-License-Identifier: MIT */
// The HTTP server of zelk serve: one thread, every connection handled by events (Boost.Beast
// over Asio), so idle and slow connections cost a socket and a buffer each, never a thread, and
// cannot keep a scrape waiting. Each connection is bounded in time and in the size of its
// request head; their number is bounded too, the oldest making room for a new one.
#ifndef ZELK_TOOLS_HTTP_SERVER_H
#define ZELK_TOOLS_HTTP_SERVER_H

#include "serve/http_answer.h"
#include "serve/listen_address.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zelk_tool {

struct server_limits {
    size_t head_bytes = 8192; // a longer request head is answered 431 and the connection closed
    size_t connections = 256; // open at once; a new one beyond closes the oldest
    // A connection that does not complete its request head in this time (from its opening or
    // from its last answer), or does not take its answer, is closed.
    int64_t wait_ms = 10'000;
};

// Answers one request: its method and its target as sent. Called on the server's thread.
using request_handler =
    std::function<http_answer(const std::string &method, const std::string &target)>;

class http_server {
public:
    http_server() = default;
    http_server(const http_server &) = delete;
    http_server &operator=(const http_server &) = delete;
    virtual ~http_server() = default;

    // Where it listens, with the port the system chose for port 0: "http://127.0.0.1:9850/".
    virtual std::string url() const = 0;
    // Serves until stop().
    virtual void run() = 0;
    // From any thread: run() returns soon after.
    virtual void stop() = 0;
};

// Listens on `address` (a name is resolved, its first address that can be bound is taken); on
// failure answers nothing and says why in `problem`.
std::unique_ptr<http_server> listen_http(const listen_address &address, const server_limits &limits,
                                         request_handler handler, std::string &problem);

} // namespace zelk_tool

#endif
