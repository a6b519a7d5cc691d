/* SPDX-License-Identifier: MIT */
// Where zelk serve listens: HOST:PORT as the user wrote it. HOST is an IPv4 address, a name the
// system resolves, or an IPv6 address in brackets ([::1], [::] for every address); PORT 0 lets
// the system choose a free port, which the server then names.
#ifndef ZELK_TOOLS_LISTEN_ADDRESS_H
#define ZELK_TOOLS_LISTEN_ADDRESS_H

#include <cstdint>
#include <optional>
#include <string>

namespace zelk_tool {

// Loopback only, unless the user gives another address.
constexpr const char *DEFAULT_LISTEN_ADDRESS = "127.0.0.1:9850";

struct listen_address {
    std::string host; // without the brackets of an IPv6 address
    uint16_t port = 0;
};

// Why `text` is no HOST:PORT, or "" when it is one.
std::string listen_address_problem(const std::string &text);
std::optional<listen_address> parse_listen_address(const std::string &text);

// "127.0.0.1:9850", "[::1]:9850".
std::string address_text(const std::string &host, uint16_t port);

// "http://127.0.0.1:9850/", "http://[::1]:9850/".
std::string url_of(const std::string &host, uint16_t port);

} // namespace zelk_tool

#endif
