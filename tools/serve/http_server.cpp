// SPDX-License-Identifier: MIT
// The server over Boost.Beast: one io_context on one thread. A connection reads a request head
// (at most head_bytes, within wait_ms), answers it, and reads the next while the client keeps
// the connection alive. Only the head is read: a request with a body is answered and closed.
#include "serve/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <list>
#include <optional>

namespace zelk_tool {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// After a failed accept (no descriptor left, say) the next waits this long instead of spinning.
constexpr std::chrono::milliseconds ACCEPT_RETRY{100};

// Room in the read buffer past the head's limit, so that the parser, not the buffer, says that a
// head is too long.
constexpr size_t BUFFER_SLACK = 1024;

class connection : public std::enable_shared_from_this<connection> {
public:
    connection(tcp::socket socket, const server_limits &limits, const request_handler &handler)
        : stream_(std::move(socket)), buffer_(limits.head_bytes + BUFFER_SLACK), limits_(limits),
          handler_(handler) {}

    void start() { read_head(); }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

private:
    std::chrono::milliseconds wait() const { return std::chrono::milliseconds(limits_.wait_ms); }

    void read_head() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits_.head_bytes));
        stream_.expires_after(wait());
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, size_t head_size) {
                self->on_head(error, head_size);
            });
    }

    void on_head(beast::error_code error, size_t head_size) {
        // The parser's own limit leaves out part of the request line, so it is a backstop that
        // stops a huge head early; the bound is checked on the whole head here.
        if (error == http::error::header_limit || error == http::error::buffer_overflow ||
            (!error && head_size > limits_.head_bytes)) {
            http_answer answer;
            answer.status = 431;
            answer.body = "request head over " + std::to_string(limits_.head_bytes) + " bytes\n";
            send(answer, 11, false, false);
            return;
        }
        if (error == http::error::end_of_stream || error == http::error::partial_message ||
            error == beast::error::timeout || error == net::error::operation_aborted ||
            error == net::error::connection_reset || error == net::error::eof) {
            return; // the client is gone, or took too long; the socket closes with this object
        }
        if (error) {
            http_answer answer;
            answer.status = 400;
            answer.body = "not an HTTP/1 request\n";
            send(answer, 11, false, false);
            return;
        }
        const http::request<http::empty_body> &request = parser_->get();
        const std::string method(request.method_string());
        const std::string target(request.target());
        // The body of a request is never read, so the connection cannot go on after it.
        const bool has_body = parser_->chunked() || parser_->content_length().value_or(0) > 0;
        send(handler_(method, target), request.version(), request.keep_alive() && !has_body,
             method == "HEAD");
    }

    void send(const http_answer &answer, unsigned version, bool keep_alive, bool head_only) {
        response_ = {};
        response_.version(version);
        response_.result(answer.status);
        response_.set(http::field::content_type, answer.content_type);
        for (const auto &[name, value] : answer.headers) {
            response_.set(name, value);
        }
        response_.keep_alive(keep_alive);
        if (head_only) {
            response_.content_length(answer.body.size());
        } else {
            response_.body() = answer.body;
            response_.prepare_payload();
        }
        stream_.expires_after(wait());
        http::async_write(stream_, response_,
                          [self = shared_from_this(), keep_alive](beast::error_code error, size_t) {
                              self->on_sent(error, keep_alive);
                          });
    }

    void on_sent(beast::error_code error, bool keep_alive) {
        if (error) {
            return;
        }
        if (!keep_alive) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        read_head();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    http::response<http::string_body> response_;
    const server_limits &limits_;
    const request_handler &handler_;
};

class beast_server : public http_server {
public:
    beast_server(const server_limits &limits, request_handler handler)
        : limits_(limits), handler_(std::move(handler)) {}

    bool open(const listen_address &address, std::string &problem) {
        const std::string where = address_text(address.host, address.port);
        beast::error_code error;
        tcp::resolver resolver(io_);
        const tcp::resolver::results_type found =
            resolver.resolve(address.host, std::to_string(address.port),
                             tcp::resolver::passive | tcp::resolver::numeric_service, error);
        if (error) {
            problem = "cannot listen on " + where + ": " + address.host + " is no address (" +
                      error.message() + ")";
            return false;
        }
        for (const tcp::resolver::results_type::value_type &entry : found) {
            if (bind(entry.endpoint(), error)) {
                return true;
            }
        }
        problem = "cannot listen on " + where + ": " + error.message();
        return false;
    }

    std::string url() const override {
        beast::error_code error;
        const tcp::endpoint endpoint = acceptor_.local_endpoint(error);
        return url_of(endpoint.address().to_string(), endpoint.port());
    }

    void run() override {
        accept();
        io_.run();
    }

    void stop() override { io_.stop(); }

private:
    bool bind(const tcp::endpoint &endpoint, beast::error_code &error) {
        beast::error_code ignored;
        acceptor_.close(ignored);
        if (acceptor_.open(endpoint.protocol(), error)) {
            return false;
        }
#ifndef _WIN32
        // A restarted server may bind while its old connections linger in TIME_WAIT. (Windows
        // would let a second server bind the same port with it: there it stays off.)
        acceptor_.set_option(net::socket_base::reuse_address(true), ignored);
#endif
        if (acceptor_.bind(endpoint, error) ||
            acceptor_.listen(net::socket_base::max_listen_connections, error)) {
            acceptor_.close(ignored);
            return false;
        }
        return true;
    }

    void accept() {
        acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (!error) {
                admit(std::move(socket));
                accept();
            } else if (error != net::error::operation_aborted) {
                retry_.expires_after(ACCEPT_RETRY);
                retry_.async_wait([this](beast::error_code waited) {
                    if (!waited) {
                        accept();
                    }
                });
            }
        });
    }

    // Makes room by closing the oldest connections, so that a crowd of idle ones can never lock
    // out the next scrape.
    void admit(tcp::socket socket) {
        open_.remove_if([](const std::weak_ptr<connection> &open) { return open.expired(); });
        while (open_.size() >= limits_.connections && !open_.empty()) {
            if (const std::shared_ptr<connection> oldest = open_.front().lock()) {
                oldest->close();
            }
            open_.pop_front();
        }
        const auto admitted = std::make_shared<connection>(std::move(socket), limits_, handler_);
        open_.push_back(admitted);
        admitted->start();
    }

    server_limits limits_;
    request_handler handler_;
    std::list<std::weak_ptr<connection>> open_;
    net::io_context io_{1};
    tcp::acceptor acceptor_{io_};
    net::steady_timer retry_{io_};
};

} // namespace

std::unique_ptr<http_server> listen_http(const listen_address &address, const server_limits &limits,
                                         request_handler handler, std::string &problem) {
    auto server = std::make_unique<beast_server>(limits, std::move(handler));
    if (!server->open(address, problem)) {
        return nullptr;
    }
    return server;
}

} // namespace zelk_tool
