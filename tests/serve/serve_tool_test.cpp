// SPDX-License-Identifier: MIT
// zelk serve as users run it: the tool as a child process over the simulated boards, on a port
// the system chooses, met by a hostile or careless client: hundreds of idle connections, a huge
// request head, other methods, a path that climbs out of the root, the signals that end it.
#include "http_client.h"
#include "serve_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>

namespace {

constexpr int ANSWER_LIMIT_MS = 5000;

class served_tool : public ::testing::Test {
protected:
    void start(const environment_changes &environment = {{"ZELK_SIM_BOARDS", "2"}},
               const std::vector<std::string> &options = {},
               const std::string &listen = "127.0.0.1:0") {
        std::vector<std::string> arguments{"serve", "--listen", listen};
        arguments.insert(arguments.end(), options.begin(), options.end());
        tool = std::make_unique<serve_process>(ZELK_TOOL_FILE, arguments, environment);
        ASSERT_TRUE(tool->serving()) << tool->errors();
    }

    std::optional<http_reply> get(const std::string &target, int limit_ms = ANSWER_LIMIT_MS) {
        return request(tool->port(), "GET", target, limit_ms);
    }

    std::unique_ptr<serve_process> tool;
};

TEST_F(served_tool, two_hundred_idle_connections_do_not_keep_a_scrape_waiting) {
    start();
    std::vector<std::unique_ptr<test_connection>> idle;
    for (int opened = 0; opened < 200; ++opened) {
        idle.push_back(std::make_unique<test_connection>(tool->port()));
        ASSERT_TRUE(idle.back()->connected()) << opened;
    }
    // Half of them have begun a request and stopped in the middle of its head.
    for (size_t index = 0; index < idle.size(); index += 2) {
        ASSERT_TRUE(idle[index]->send_all("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-"));
    }
    const std::optional<http_reply> reply = get("/metrics", 2000);
    ASSERT_TRUE(reply) << "no answer to /metrics within 2 s";
    EXPECT_EQ(reply->status, 200);
    EXPECT_NE(reply->body.find("\nzelk_counts_total{board=\"1\",channel=\"2\"} "),
              std::string::npos);
    // They were kept waiting, not thrown out to make room.
    EXPECT_FALSE(idle.front()->closed_within(0));
    EXPECT_FALSE(idle.back()->closed_within(0));
}

TEST_F(served_tool, a_64_kib_request_head_is_refused) {
    start();
    test_connection connection(tool->port());
    ASSERT_TRUE(connection.connected());
    (void)connection.send_all("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " +
                              std::string(64 * 1024, 'p') + "\r\n\r\n");
    const std::optional<http_reply> reply = connection.read_reply(ANSWER_LIMIT_MS);
    if (reply) {
        EXPECT_EQ(reply->status, 431);
    }
    EXPECT_TRUE(reply || connection.closed_within(ANSWER_LIMIT_MS)) << "neither 431 nor closed";
    ASSERT_TRUE(get("/metrics"));
    EXPECT_EQ(tool->end_within(0), std::nullopt) << tool->errors();
}

TEST_F(served_tool, every_method_but_get_and_head_is_refused) {
    start();
    for (const char *method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "CONNECT"}) {
        SCOPED_TRACE(method);
        test_connection connection(tool->port());
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send_all(std::string(method) +
                                        " /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                        "Content-Length: 4\r\n\r\nstop"));
        const std::optional<http_reply> reply = connection.read_reply(ANSWER_LIMIT_MS);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 405);
        EXPECT_EQ(reply->field("Allow"), "GET, HEAD");
    }
    const std::optional<http_reply> head = request(tool->port(), "HEAD", "/");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
}

TEST_F(served_tool, a_path_out_of_the_root_reaches_no_file) {
    start();
    for (const char *target :
         {"/../../etc/passwd", "/../../../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
          "/api/../../etc/passwd", "/..%2f..%2fetc%2fpasswd", "/proc/self/environ"}) {
        SCOPED_TRACE(target);
        // Sent as is: the client normalizes nothing.
        const std::optional<http_reply> reply = get(target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404);
        EXPECT_EQ(reply->body.find("root:"), std::string::npos);
        EXPECT_EQ(reply->body.find("ZELK_SIM_BOARDS"), std::string::npos);
    }
}

TEST_F(served_tool, sigterm_and_sigint_end_it_within_a_second_with_exit_code_0) {
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
        start();
        // A kept connection and a half-sent request do not hold it up.
        test_connection kept(tool->port());
        ASSERT_TRUE(kept.send_all("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        ASSERT_TRUE(kept.read_reply(ANSWER_LIMIT_MS));
        test_connection half(tool->port());
        ASSERT_TRUE(half.send_all("GET /metr"));
        tool->send_signal(signal_number);
        EXPECT_EQ(tool->end_within(1000), 0) << tool->errors();
        EXPECT_EQ(tool->errors().find("warning"), std::string::npos) << tool->errors();
        EXPECT_TRUE(kept.closed_within(ANSWER_LIMIT_MS));
    }
}

TEST_F(served_tool, a_channel_that_does_not_deliver_shows_as_a_board_down) {
    const std::string bus_file = testing::TempDir() + "serve-stuck-channel.conf";
    std::ofstream(bus_file) << "boards 2\nfault ready-stuck 1 2 clear\n";
    start({{"ZELK_SIM_CONFIG", bus_file}});
    // A second after the start the channel has shown it gives nothing.
    std::optional<http_reply> reply;
    for (int attempt = 0; attempt < 100; ++attempt) {
        reply = get("/metrics");
        ASSERT_TRUE(reply);
        if (reply->body.find("\nzelk_up{board=\"1\"} 0\n") != std::string::npos) {
            break;
        }
        ASSERT_TRUE(tool->end_within(100) == std::nullopt) << tool->errors();
    }
    const std::string &text = reply->body;
    EXPECT_NE(text.find("\nzelk_up{board=\"1\"} 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nzelk_up{board=\"0\"} 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nzelk_readings_total{board=\"1\",channel=\"2\"} 0\n"), std::string::npos);
    EXPECT_EQ(text.find("\nzelk_readings_total{board=\"1\",channel=\"1\"} 0\n"), std::string::npos);
    const std::optional<http_reply> json = get("/api/readings");
    ASSERT_TRUE(json);
    EXPECT_NE(json->body.find("{\"board\":1,\"channel\":2,\"count\":null,"), std::string::npos);
    EXPECT_NE(json->body.find("\"delivering\":false"), std::string::npos);
    tool->send_signal(SIGTERM);
    EXPECT_EQ(tool->end_within(ANSWER_LIMIT_MS), 0);
    EXPECT_NE(tool->errors().find("warning: board 1 channel 2: no count for "), std::string::npos)
        << tool->errors();
    std::remove(bus_file.c_str());
}

TEST_F(served_tool, an_ipv6_address_is_taken_as_given_and_only_it) {
    ASSERT_NO_FATAL_FAILURE(start({{"ZELK_SIM_BOARDS", "1"}}, {}, "[::1]:0"));
    EXPECT_NE(tool->errors().find(" at http://[::1]:" + std::to_string(tool->port()) + "/ "),
              std::string::npos)
        << tool->errors();
    test_connection connection(tool->port(), loopback::ipv6);
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send_all("GET /metrics HTTP/1.1\r\nHost: [::1]\r\n\r\n"));
    const std::optional<http_reply> reply = connection.read_reply(ANSWER_LIMIT_MS);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_NE(reply->body.find("\nzelk_up{board=\"0\"} 1\n"), std::string::npos);
    // Bound to ::1 alone: IPv4's loopback finds nothing on the port.
    EXPECT_FALSE(test_connection(tool->port()).connected());
}

struct refusal_case {
    std::vector<std::string> arguments;
    environment_changes environment;
    int exit_code;
    std::string message;
};

TEST(served_tool_refusals, what_cannot_be_served_is_said_and_ends_it) {
    const serve_process running(ZELK_TOOL_FILE, {"serve", "--listen", "127.0.0.1:0"},
                                {{"ZELK_SIM_BOARDS", "1"}});
    ASSERT_TRUE(running.serving()) << running.errors();
    const std::string taken = "127.0.0.1:" + std::to_string(running.port());
    const std::vector<refusal_case> cases = {
        {{"serve", "--listen", taken}, {}, 2, "zelk: cannot listen on " + taken + ": "},
        {{"serve", "--listen", "127.0.0.1:0"},
         {{"ZELK_SIM_BOARDS", "0"}},
         1,
         "zelk: no boards were found"},
        {{"serve", "--listen", "127.0.0.1:0", "--boards", "2"},
         {},
         2,
         "zelk: board 2 does not exist: 2 boards were found, 0 to 1"},
        {{"serve", "--listen", "127.0.0.1:0", "--mode", "2"},
         {},
         2,
         "zelk: configuration refused: mode 2 does not take parameter 10"},
        {{"serve", "--listen", "9850"}, {}, 2, "zelk: --listen: 9850 is no HOST:PORT"},
    };
    for (const refusal_case &entry : cases) {
        SCOPED_TRACE(entry.message);
        serve_process refused(ZELK_TOOL_FILE, entry.arguments, entry.environment);
        EXPECT_FALSE(refused.serving());
        EXPECT_EQ(refused.end_within(ANSWER_LIMIT_MS), entry.exit_code);
        EXPECT_EQ(refused.errors().rfind(entry.message, 0), 0U) << refused.errors();
    }
}

} // namespace
