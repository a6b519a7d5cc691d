// SPDX-License-Identifier: MIT
#include "http_client.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using native_socket = SOCKET;
using io_length = int;
constexpr int SEND_FLAGS = 0;
void close_socket(native_socket socket) {
    closesocket(socket);
}
// Winsock is started once for the test program.
[[maybe_unused]] const bool winsock_started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
using native_socket = int;
using io_length = size_t;
constexpr int SEND_FLAGS = MSG_NOSIGNAL; // a closed connection is a result, not a signal
void close_socket(native_socket socket) {
    close(socket);
}
#endif

native_socket native(intptr_t socket) {
    return static_cast<native_socket>(socket);
}

using steady = std::chrono::steady_clock;

int remaining_ms(steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    return text;
}

} // namespace

std::string http_reply::field(const std::string &name) const {
    const std::string wanted = "\r\n" + lower(name) + ":";
    const std::string lowered = lower(head);
    const size_t at = lowered.find(wanted);
    if (at == std::string::npos) {
        return "";
    }
    size_t from = at + wanted.size();
    while (from < head.size() && head[from] == ' ') {
        ++from;
    }
    return head.substr(from, head.find("\r\n", from) - from);
}

test_connection::test_connection(uint16_t port, loopback over) {
    const bool ipv6 = over == loopback::ipv6;
    const native_socket socket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    socket_ = static_cast<intptr_t>(socket);
    if (ipv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr.s6_addr[15] = 1; // ::1
        connected_ =
            connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

test_connection::~test_connection() {
    close_socket(native(socket_));
}

bool test_connection::send_all(const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const auto chunk = static_cast<io_length>(std::min<size_t>(bytes.size() - sent, 1 << 16));
        const auto done = ::send(native(socket_), bytes.data() + sent, chunk, SEND_FLAGS);
        if (done <= 0) {
            return false;
        }
        sent += static_cast<size_t>(done);
    }
    return true;
}

bool test_connection::receive(int limit_ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(native(socket_), &readable);
    timeval limit{limit_ms / 1000, (limit_ms % 1000) * 1000};
    if (select(static_cast<int>(socket_) + 1, &readable, nullptr, nullptr, &limit) <= 0) {
        return false;
    }
    char buffer[16384];
    const auto got = ::recv(native(socket_), buffer, sizeof buffer, 0);
    if (got <= 0) {
        return false; // closed, or reset
    }
    received_.append(buffer, static_cast<size_t>(got));
    return true;
}

std::optional<http_reply> test_connection::read_reply(int limit_ms, bool head_request) {
    const steady::time_point deadline = steady::now() + std::chrono::milliseconds(limit_ms);
    size_t head_end = std::string::npos;
    while ((head_end = received_.find("\r\n\r\n")) == std::string::npos) {
        if (!receive(remaining_ms(deadline))) {
            return std::nullopt;
        }
    }
    http_reply reply;
    reply.head = received_.substr(0, head_end);
    reply.status = std::atoi(reply.head.substr(reply.head.find(' ') + 1).c_str());
    const std::string length_text = reply.field("Content-Length");
    const size_t length =
        head_request || length_text.empty() ? 0 : std::strtoul(length_text.c_str(), nullptr, 10);
    const size_t body_start = head_end + 4;
    while (received_.size() < body_start + length) {
        if (!receive(remaining_ms(deadline))) {
            return std::nullopt;
        }
    }
    reply.body = received_.substr(body_start, length);
    received_.erase(0, body_start + length);
    return reply;
}

bool test_connection::closed_within(int limit_ms) {
    const steady::time_point deadline = steady::now() + std::chrono::milliseconds(limit_ms);
    while (steady::now() < deadline) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(native(socket_), &readable);
        const int left = remaining_ms(deadline);
        timeval limit{left / 1000, (left % 1000) * 1000};
        if (select(static_cast<int>(socket_) + 1, &readable, nullptr, nullptr, &limit) <= 0) {
            return false;
        }
        char buffer[16384];
        if (::recv(native(socket_), buffer, sizeof buffer, 0) <= 0) {
            return true;
        }
    }
    return false;
}

std::optional<http_reply> request(uint16_t port, const std::string &method,
                                  const std::string &target, int limit_ms) {
    test_connection connection(port);
    if (!connection.connected() ||
        !connection.send_all(method + " " + target +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) {
        return std::nullopt;
    }
    return connection.read_reply(limit_ms, method == "HEAD");
}
