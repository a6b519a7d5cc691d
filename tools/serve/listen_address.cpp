// SPDX-License-Identifier: MIT
#include "serve/listen_address.h"

#include "commands/number_options.h"

namespace zelk_tool {

namespace {

constexpr int64_t HIGHEST_PORT = 65535;

struct address_parts {
    std::string host;
    std::string port;
    std::string problem;
};

// The host and the port's text: the port follows the last colon, or the bracket closing an IPv6
// address, whose own colons would otherwise be taken for the separator.
address_parts split_address(const std::string &text) {
    address_parts parts;
    size_t colon = std::string::npos;
    if (!text.empty() && text[0] == '[') {
        const size_t closing = text.find(']');
        if (closing == std::string::npos) {
            parts.problem = "lacks the closing bracket of its IPv6 address, as in [::1]:9850";
            return parts;
        }
        parts.host = text.substr(1, closing - 1);
        if (closing + 1 >= text.size() || text[closing + 1] != ':') {
            parts.problem = "needs a colon and the port after the bracket, as in [::1]:9850";
            return parts;
        }
        colon = closing + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string::npos) {
            parts.problem = "is no HOST:PORT, such as 127.0.0.1:9850";
            return parts;
        }
        parts.host = text.substr(0, colon);
        if (parts.host.find(':') != std::string::npos) {
            parts.problem = "has an IPv6 address, which goes in brackets, as in [::1]:9850";
            return parts;
        }
    }
    parts.port = text.substr(colon + 1);
    if (parts.host.empty()) {
        parts.problem = "has no host: 127.0.0.1 for this machine only, 0.0.0.0 or [::] for "
                        "every address";
    }
    return parts;
}

} // namespace

std::string listen_address_problem(const std::string &text) {
    const address_parts parts = split_address(text);
    if (!parts.problem.empty()) {
        return shown_value(text) + " " + parts.problem;
    }
    const std::string port_problem = whole_number_problem(parts.port, 0, HIGHEST_PORT);
    if (!port_problem.empty()) {
        return shown_value(text) + ": the port " + shown_value(parts.port) +
               " is no port from 0 (a free one the system chooses) to 65535";
    }
    return "";
}

std::optional<listen_address> parse_listen_address(const std::string &text) {
    if (!listen_address_problem(text).empty()) {
        return std::nullopt;
    }
    const address_parts parts = split_address(text);
    return listen_address{parts.host, static_cast<uint16_t>(*whole_number(parts.port))};
}

std::string address_text(const std::string &host, uint16_t port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string url_of(const std::string &host, uint16_t port) {
    return "http://" + address_text(host, port) + "/";
}

} // namespace zelk_tool
