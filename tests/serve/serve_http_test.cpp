// SPDX-License-Identifier: MIT
// zelk serve's HTTP server in the test's own process, on a loopback port the system chooses, with
// limits small enough that a test sees them act: the request head's bound, the wait for a
// request, the number of connections. The client is plain sockets (http_client.h), so every
// byte a test sends is the one it means.
#include "http_client.h"

#include "serve/http_server.h"
#include "serve/routes.h"
#include "serve/served_readings.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using namespace zelk_tool;

// Generous: a loaded machine answers late. No test waits this long unless it fails.
constexpr int ANSWER_LIMIT_MS = 5000;

class served_http : public ::testing::Test {
protected:
    void serve(const server_limits &limits) {
        std::string problem;
        server = listen_http(
            {"127.0.0.1", 0}, limits,
            [this](const std::string &method, const std::string &target) {
                return answer_request(method, target, [this](bool with_recent) {
                    return readings.snapshot(0, with_recent);
                });
            },
            problem);
        ASSERT_TRUE(server) << problem;
        const std::string url = server->url();
        port = static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
        serving = std::thread([this] { server->run(); });
    }

    void TearDown() override {
        if (server) {
            server->stop();
            serving.join();
        }
    }

    served_readings readings{{{0, 0}}, {{0, 1, 1, 0xE000}}, "simulated", 0};
    std::unique_ptr<http_server> server;
    std::thread serving;
    uint16_t port = 0;
};

std::string get_request(const std::string &target, const std::string &fields = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n";
}

TEST_F(served_http, a_kept_connection_answers_request_after_request_and_head_without_a_body) {
    serve({});
    test_connection connection(port);
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send_all(get_request("/metrics")));
    const std::optional<http_reply> first = connection.read_reply(ANSWER_LIMIT_MS);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->field("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_NE(first->body.find("zelk_counts_total{board=\"0\",channel=\"0\"} 0\n"),
              std::string::npos);
    // Two requests sent at once are answered in turn.
    ASSERT_TRUE(
        connection.send_all("HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n" + get_request("/nothing")));
    const std::optional<http_reply> head = connection.read_reply(ANSWER_LIMIT_MS, true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->field("Content-Length"), std::to_string(first->body.size()));
    const std::optional<http_reply> missing = connection.read_reply(ANSWER_LIMIT_MS);
    ASSERT_TRUE(missing) << "the HEAD answer had a body, read as the next answer's start";
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->head.rfind("HTTP/1.1 404", 0), 0U);
}

struct head_case {
    size_t head_bytes; // the whole request head, request line to blank line
    bool answered;     // else 431 or the connection closed
};

TEST_F(served_http, a_request_head_over_the_bound_is_refused) {
    serve({});
    const std::vector<head_case> cases = {
        {1024, true}, {8192, true}, {8193, false}, {9 * 1024, false}, {64 * 1024, false}};
    for (const head_case &entry : cases) {
        SCOPED_TRACE(std::to_string(entry.head_bytes) + " bytes");
        const std::string start = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
        const std::string end = "\r\n\r\n";
        const std::string head =
            start + std::string(entry.head_bytes - start.size() - end.size(), 'p') + end;
        ASSERT_EQ(head.size(), entry.head_bytes);
        test_connection connection(port);
        ASSERT_TRUE(connection.connected());
        (void)connection.send_all(head); // the server may close before it has all
        const std::optional<http_reply> reply = connection.read_reply(ANSWER_LIMIT_MS);
        if (entry.answered) {
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 200);
        } else {
            if (reply) {
                EXPECT_EQ(reply->status, 431);
                EXPECT_EQ(reply->field("Connection"), "close");
            }
            EXPECT_TRUE(reply || connection.closed_within(ANSWER_LIMIT_MS));
        }
    }
    const std::optional<http_reply> after = request(port, "GET", "/metrics");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST_F(served_http, a_connection_that_sends_no_whole_request_in_time_is_closed) {
    server_limits limits;
    limits.wait_ms = 200;
    serve(limits);
    test_connection idle(port);
    test_connection slow(port);
    test_connection answered(port);
    ASSERT_TRUE(idle.connected() && slow.connected() && answered.connected());
    ASSERT_TRUE(answered.send_all(get_request("/metrics")));
    ASSERT_TRUE(answered.read_reply(ANSWER_LIMIT_MS));
    // A byte at a time keeps the connection busy, but the head must be whole within the wait.
    const std::string head = get_request("/metrics");
    bool closed = false;
    for (size_t sent = 0; sent < head.size() && !closed; ++sent) {
        closed = !slow.send_all(head.substr(sent, 1)) || slow.closed_within(20);
    }
    EXPECT_TRUE(closed || slow.closed_within(ANSWER_LIMIT_MS));
    EXPECT_TRUE(idle.closed_within(ANSWER_LIMIT_MS));
    // After an answer the next request has the same time, then the connection closes.
    EXPECT_TRUE(answered.closed_within(ANSWER_LIMIT_MS));
}

TEST_F(served_http, beyond_the_bound_the_oldest_connections_make_room) {
    server_limits limits;
    limits.connections = 3;
    serve(limits);
    std::vector<std::unique_ptr<test_connection>> open;
    for (int opened = 0; opened < 3; ++opened) {
        open.push_back(std::make_unique<test_connection>(port));
        ASSERT_TRUE(open.back()->connected());
        // Each is admitted before the next connects: their order is the server's.
        ASSERT_TRUE(open.back()->send_all(get_request("/metrics")));
        ASSERT_TRUE(open.back()->read_reply(ANSWER_LIMIT_MS));
    }
    const std::optional<http_reply> fourth = request(port, "GET", "/metrics");
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->status, 200);
    EXPECT_TRUE(open[0]->closed_within(ANSWER_LIMIT_MS)) << "the oldest is closed";
    // The two younger ones still answer.
    for (size_t index = 1; index < open.size(); ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(open[index]->send_all(get_request("/api/readings")));
        const std::optional<http_reply> reply = open[index]->read_reply(ANSWER_LIMIT_MS);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
}

TEST_F(served_http, a_request_with_a_body_is_answered_and_the_connection_closed) {
    serve({});
    test_connection connection(port);
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send_all("POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n"
                                    "\r\nhello=world"));
    const std::optional<http_reply> reply = connection.read_reply(ANSWER_LIMIT_MS);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 405);
    EXPECT_EQ(reply->field("Allow"), "GET, HEAD");
    EXPECT_TRUE(connection.closed_within(ANSWER_LIMIT_MS));
}

TEST_F(served_http, what_is_no_http_request_is_answered_400_and_closed) {
    serve({});
    // A TLS greeting's first bytes, a protocol of another name, a request line without a target.
    for (const std::string &garbage :
         {std::string("\x16\x03\x01\x02\x00\x01\r\n\r\n", 10),
          std::string("GET /metrics SPDY/3\r\n\r\n"), std::string("GET\r\n\r\n")}) {
        test_connection connection(port);
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send_all(garbage));
        const std::optional<http_reply> reply = connection.read_reply(ANSWER_LIMIT_MS);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
        EXPECT_TRUE(connection.closed_within(ANSWER_LIMIT_MS));
    }
}

TEST(listen_http, an_address_in_use_or_not_of_this_machine_is_refused_with_why) {
    std::string problem;
    const std::unique_ptr<http_server> first = listen_http(
        {"127.0.0.1", 0}, {},
        [](const std::string &, const std::string &) { return http_answer{}; }, problem);
    ASSERT_TRUE(first) << problem;
    const std::string url = first->url();
    const auto port = static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    const auto nothing = [](const std::string &, const std::string &) { return http_answer{}; };
    EXPECT_FALSE(listen_http({"127.0.0.1", port}, {}, nothing, problem));
    EXPECT_EQ(problem.rfind("cannot listen on 127.0.0.1:" + std::to_string(port) + ": ", 0), 0U)
        << problem;
    // TEST-NET-1 (RFC 5737) is no address of this machine.
    EXPECT_FALSE(listen_http({"192.0.2.1", 9850}, {}, nothing, problem));
    EXPECT_EQ(problem.rfind("cannot listen on 192.0.2.1:9850: ", 0), 0U) << problem;
}

} // namespace
