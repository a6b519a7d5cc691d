/* SPDX-License-Identifier: MIT */
// A test's side of an HTTP connection to zelk serve on loopback, in plain sockets (BSD sockets,
// Winsock on Windows), so that a test sends exactly the bytes it means, however wrong, and sees
// exactly what comes back: an answer, nothing, or the connection closed. Every wait has a limit.
#ifndef ZELK_TESTS_SERVE_HTTP_CLIENT_H
#define ZELK_TESTS_SERVE_HTTP_CLIENT_H

#include <cstdint>
#include <optional>
#include <string>

struct http_reply {
    int status = 0;
    std::string head; // status line and header fields, up to the blank line
    std::string body;

    // A header field's value ("" when absent); the name in any case.
    std::string field(const std::string &name) const;
};

// 127.0.0.1 or ::1.
enum class loopback { ipv4, ipv6 };

class test_connection {
public:
    // Connected, or connected() false.
    explicit test_connection(uint16_t port, loopback over = loopback::ipv4);
    ~test_connection();
    test_connection(const test_connection &) = delete;
    test_connection &operator=(const test_connection &) = delete;

    bool connected() const { return connected_; }
    // Sends all of `bytes`; false when the server has closed or reset the connection.
    bool send_all(const std::string &bytes);
    // Reads one answer within `limit_ms`; for a HEAD request no body follows its head. Nothing
    // when the limit passes, or the connection ends, before the answer is whole.
    std::optional<http_reply> read_reply(int limit_ms, bool head_request = false);
    // Whether the server closes (or resets) the connection within `limit_ms`; what arrives
    // before is read and dropped.
    bool closed_within(int limit_ms);

private:
    // Waits up to `limit_ms` for bytes: appends them, and answers false at the end of the
    // connection or at the limit.
    bool receive(int limit_ms);

    intptr_t socket_ = -1;
    bool connected_ = false;
    std::string received_;
};

// GET (or another method) of `target` on a fresh connection, within `limit_ms`.
std::optional<http_reply> request(uint16_t port, const std::string &method,
                                  const std::string &target, int limit_ms = 5000);

#endif
