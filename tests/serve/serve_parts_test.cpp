// SPDX-License-Identifier: MIT
// zelk serve's parts without a network or a bus: the listen address, the served readings and
// the figures made of them (the Prometheus text, the JSON), the gates learnt from deliveries,
// and the routes.
#include "serve/listen_address.h"
#include "serve/routes.h"
#include "serve/served_readings.h"
#include "serve/served_text.h"
#include "serve/web_page.h"
#include "watch/utc_time.h"

#include <gtest/gtest.h>

namespace {

using namespace zelk_tool;

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr int64_t NS_PER_S = 1'000'000'000;
constexpr int64_t START_UNIX_MS = 1'800'000'000'000;
constexpr int64_t GATE_NS = 10 * NS_PER_MS;

struct address_case {
    std::string text;
    std::string host; // "" for a refused text
    uint16_t port;
    std::string problem; // a part of the refusal
};

TEST(listen_address, read_as_given_or_refused_with_the_form_it_needs) {
    const std::vector<address_case> cases = {
        {"127.0.0.1:9850", "127.0.0.1", 9850, ""},
        {"0.0.0.0:65535", "0.0.0.0", 65535, ""},
        {"192.168.7.20:0", "192.168.7.20", 0, ""},
        {"localhost:9850", "localhost", 9850, ""},
        {"[::1]:80", "::1", 80, ""},
        {"[::]:9850", "::", 9850, ""},
        {"9850", "", 0, "9850 is no HOST:PORT, such as 127.0.0.1:9850"},
        {"::1:9850", "", 0, "goes in brackets"},
        {"[::1", "", 0, "lacks the closing bracket"},
        {"[::1]9850", "", 0, "needs a colon and the port after the bracket"},
        {"[]:9850", "", 0, "has no host"},
        {":9850", "", 0, "has no host"},
        {"127.0.0.1:", "", 0, "the port \"\" is no port from 0"},
        {"127.0.0.1:65536", "", 0, "the port 65536 is no port from 0"},
        {"127.0.0.1:-1", "", 0, "is no port"},
        {"127.0.0.1:http", "", 0, "is no port"},
    };
    for (const address_case &entry : cases) {
        SCOPED_TRACE(entry.text);
        const std::optional<listen_address> address = parse_listen_address(entry.text);
        const std::string problem = listen_address_problem(entry.text);
        if (entry.host.empty()) {
            EXPECT_FALSE(address);
            EXPECT_NE(problem.find(entry.problem), std::string::npos) << problem;
        } else {
            ASSERT_TRUE(address) << problem;
            EXPECT_EQ(problem, "");
            EXPECT_EQ(address->host, entry.host);
            EXPECT_EQ(address->port, entry.port);
        }
    }
    EXPECT_EQ(url_of("::1", 80), "http://[::1]:80/");
    EXPECT_EQ(url_of("127.0.0.1", 9850), "http://127.0.0.1:9850/");
    EXPECT_TRUE(parse_listen_address(DEFAULT_LISTEN_ADDRESS));
}

// Three channels of two boards, at the simulated boards' places.
class served_figures : public ::testing::Test {
protected:
    served_readings readings{{{0, 0}, {0, 1}, {1, 2}},
                             {{0, 1, 1, 0xE000}, {1, 1, 0, 0xE100}},
                             "simulated",
                             START_UNIX_MS};

    std::string metrics(int64_t elapsed_ns) const {
        return metrics_text(readings.snapshot(elapsed_ns, false));
    }
    std::string json(int64_t elapsed_ns) const {
        return readings_json(readings.snapshot(elapsed_ns, true));
    }
};

// Reads `text` from `at` on: the run of characters `allowed` takes, at least one.
bool take_run(const std::string &text, size_t &at, bool (*allowed)(char)) {
    const size_t start = at;
    while (at < text.size() && allowed(text[at])) {
        ++at;
    }
    return at > start;
}

bool take(const std::string &text, size_t &at, const std::string &expected) {
    if (text.compare(at, expected.size(), expected) != 0) {
        return false;
    }
    at += expected.size();
    return true;
}

bool name_letter(char letter) {
    return (letter >= 'a' && letter <= 'z') || letter == '_';
}

bool number_letter(char letter) {
    return (letter >= '0' && letter <= '9') || letter == '.' || letter == 'e' || letter == '+' ||
           letter == '-';
}

bool not_quote(char letter) {
    return letter != '"';
}

// "# HELP zelk_name text", "# TYPE zelk_name type", or a sample of a zelk family with labels:
// zelk_name{label="value",...} number.
bool exposition_line(const std::string &line) {
    size_t at = 0;
    if (take(line, at, "# HELP zelk_") || take(line, at, "# TYPE zelk_")) {
        return take_run(line, at, name_letter) && take(line, at, " ") && at < line.size();
    }
    if (!take(line, at, "zelk_") || !take_run(line, at, name_letter) || !take(line, at, "{")) {
        return false;
    }
    do {
        if (!take_run(line, at, name_letter) || !take(line, at, "=\"")) {
            return false;
        }
        (void)take_run(line, at, not_quote); // a label value may be empty
        if (!take(line, at, "\"")) {
            return false;
        }
    } while (take(line, at, ","));
    return take(line, at, "} ") && take_run(line, at, number_letter) && at == line.size();
}

TEST(exposition_line, tells_the_forms_of_the_text_from_what_is_not) {
    for (const char *line :
         {"# HELP zelk_up 1 while delivering.", "# TYPE zelk_up gauge", "zelk_up{board=\"0\"} 1",
          "zelk_gate_seconds{board=\"0\",channel=\"1\"} 0.01",
          "zelk_board_info{provider=\"\"} 1"}) {
        EXPECT_TRUE(exposition_line(line)) << line;
    }
    for (const char *line : {"", "# HELP zelk_up", "zelk_up 1", "zelk_up{} 1", "zelk_up{board=0} 1",
                             "zelk_up{board=\"0\"}", "zelk_up{board=\"0\"} 1 extra",
                             "other_up{board=\"0\"} 1", "zelk_up{board=\"0\",} 1"}) {
        EXPECT_FALSE(exposition_line(line)) << line;
    }
}

bool has_line(const std::string &text, const std::string &line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(served_figures, every_family_has_help_and_type_and_counters_start_at_zero) {
    const std::string text = metrics(0);
    const std::vector<std::pair<std::string, std::string>> families = {
        {"zelk_counts_total", "counter"},
        {"zelk_readings_total", "counter"},
        {"zelk_last_reading", "gauge"},
        {"zelk_gate_seconds", "gauge"},
        {"zelk_up", "gauge"},
        {"zelk_board_info", "gauge"},
    };
    for (const auto &[name, type] : families) {
        SCOPED_TRACE(name);
        EXPECT_NE(text.find("# HELP " + name + " "), std::string::npos);
        EXPECT_TRUE(has_line(text, "# TYPE " + name + " " + type));
    }
    EXPECT_TRUE(has_line(text, "zelk_counts_total{board=\"1\",channel=\"2\"} 0"));
    EXPECT_TRUE(has_line(text, "zelk_readings_total{board=\"0\",channel=\"1\"} 0"));
    // No count yet: no latest count and no gate, rather than a made-up 0.
    EXPECT_EQ(text.find("zelk_last_reading{"), std::string::npos);
    EXPECT_EQ(text.find("zelk_gate_seconds{"), std::string::npos);
    EXPECT_TRUE(has_line(text, "zelk_up{board=\"0\"} 1"));
    EXPECT_TRUE(has_line(text,
                         "zelk_board_info{board=\"0\",bus=\"1\",slot=\"1\",io_base=\"0xE000\","
                         "provider=\"simulated\"} 1"));
    EXPECT_TRUE(has_line(text,
                         "zelk_board_info{board=\"1\",bus=\"1\",slot=\"0\",io_base=\"0xE100\","
                         "provider=\"simulated\"} 1"));
    // Every line is a comment or a sample of a family named above.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the text ends without a newline";
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(exposition_line(line)) << line;
        start = end + 1;
    }
}

TEST_F(served_figures, deliveries_add_up_in_the_counters_and_show_the_latest_count) {
    readings.delivered(10 * NS_PER_MS, 2, 700, 0);
    readings.delivered(20 * NS_PER_MS, 2, 702, GATE_NS);
    readings.delivered(30 * NS_PER_MS, 2, 698, GATE_NS);
    readings.delivered(30 * NS_PER_MS, 0, 100, 0);
    const std::string text = metrics(35 * NS_PER_MS);
    EXPECT_TRUE(has_line(text, "zelk_counts_total{board=\"1\",channel=\"2\"} 2100"));
    EXPECT_TRUE(has_line(text, "zelk_readings_total{board=\"1\",channel=\"2\"} 3"));
    EXPECT_TRUE(has_line(text, "zelk_last_reading{board=\"1\",channel=\"2\"} 698"));
    EXPECT_TRUE(has_line(text, "zelk_gate_seconds{board=\"1\",channel=\"2\"} 0.01"));
    EXPECT_TRUE(has_line(text, "zelk_counts_total{board=\"0\",channel=\"0\"} 100"));
    EXPECT_TRUE(has_line(text, "zelk_last_reading{board=\"0\",channel=\"0\"} 100"));
    // Channel 0's gate is not known from one delivery, channel 1 has given nothing.
    EXPECT_EQ(text.find("zelk_gate_seconds{board=\"0\""), std::string::npos);
    EXPECT_EQ(text.find("zelk_last_reading{board=\"0\",channel=\"1\"}"), std::string::npos);
    EXPECT_TRUE(has_line(text, "zelk_counts_total{board=\"0\",channel=\"1\"} 0"));
}

TEST_F(served_figures, a_board_is_down_once_one_of_its_channels_gave_no_count_for_a_second) {
    for (const int64_t silent_ns : {999 * NS_PER_MS, NS_PER_S, 60 * NS_PER_S}) {
        SCOPED_TRACE("silent " + std::to_string(silent_ns) + " ns");
        served_readings two{{{3, 1}, {3, 2}, {4, 0}}, {}, "simulated", START_UNIX_MS};
        const int64_t last = 5 * NS_PER_S;
        two.delivered(last, 0, 50, GATE_NS);
        // The other channels go on.
        two.delivered(last + silent_ns, 1, 50, GATE_NS);
        two.delivered(last + silent_ns, 2, 50, GATE_NS);
        const readings_snapshot snapshot = two.snapshot(last + silent_ns, false);
        const bool delivering = silent_ns < NS_PER_S;
        EXPECT_EQ(snapshot.channels[0].delivering, delivering);
        EXPECT_TRUE(snapshot.channels[1].delivering);
        const std::string text = metrics_text(snapshot);
        EXPECT_TRUE(
            has_line(text, std::string("zelk_up{board=\"3\"} ") + (delivering ? "1" : "0")));
        EXPECT_TRUE(has_line(text, "zelk_up{board=\"4\"} 1"));
    }
}

TEST_F(served_figures, a_channel_that_never_delivers_stops_delivering_a_second_after_the_start) {
    readings.delivered(990 * NS_PER_MS, 0, 100, 0);
    readings.delivered(1000 * NS_PER_MS, 1, 200, GATE_NS);
    const readings_snapshot snapshot = readings.snapshot(1000 * NS_PER_MS, false);
    EXPECT_TRUE(snapshot.channels[0].delivering);
    EXPECT_TRUE(snapshot.channels[1].delivering);
    EXPECT_FALSE(snapshot.channels[2].delivering); // no count in its first second
    const std::string text = metrics_text(snapshot);
    EXPECT_TRUE(has_line(text, "zelk_up{board=\"0\"} 1"));
    EXPECT_TRUE(has_line(text, "zelk_up{board=\"1\"} 0"));
}

TEST_F(served_figures, label_values_are_quoted_as_the_exposition_format_wants) {
    served_readings odd{{{0, 0}}, {{0, 1, 2, 0x300}}, "a \"b\"\\c\nd", START_UNIX_MS};
    EXPECT_TRUE(has_line(metrics_text(odd.snapshot(0, false)),
                         "zelk_board_info{board=\"0\",bus=\"1\",slot=\"2\",io_base=\"0x0300\","
                         "provider=\"a \\\"b\\\"\\\\c\\nd\"} 1"));
}

TEST_F(served_figures, the_json_has_one_object_per_channel_with_null_for_what_is_not_known) {
    readings.delivered(1234 * NS_PER_MS, 2, 700, 0);
    readings.delivered(1244 * NS_PER_MS, 2, 700, GATE_NS);
    const std::string text = json(1250 * NS_PER_MS);
    EXPECT_EQ(text.front(), '[');
    EXPECT_NE(text.find("{\"board\":1,\"channel\":2,\"count\":700,\"gate_seconds\":0.01,"
                        "\"rate_hz\":70000,\"utc\":\"" +
                        utc_text(START_UNIX_MS + 1244) +
                        "\",\"readings\":2,\"counts_total\":1400,\"delivering\":true,"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("{\"board\":0,\"channel\":0,\"count\":null,\"gate_seconds\":null,"
                        "\"rate_hz\":null,\"utc\":null,\"readings\":0,\"counts_total\":0,"
                        "\"delivering\":false,"),
              std::string::npos)
        << text;
    // Three objects, parted by commas.
    EXPECT_EQ(std::count(text.begin(), text.end(), '{'), 3);
    EXPECT_EQ(text.substr(text.size() - 2), "]\n");
}

TEST_F(served_figures, the_chart_has_a_mean_a_second_and_empty_seconds_without_counts) {
    readings.delivered(100 * NS_PER_MS, 0, 100, 0);
    readings.delivered(900 * NS_PER_MS, 0, 300, 0);
    readings.delivered(2500 * NS_PER_MS, 0, 50, 0); // nothing in second 1
    // The second under way is not in the chart yet.
    EXPECT_NE(json(3500 * NS_PER_MS).find("\"recent\":[200,null,50]}"), std::string::npos);
    EXPECT_NE(json(2600 * NS_PER_MS).find("\"recent\":[200,null]}"), std::string::npos);
    // Channel 1, which delivered nothing, has its empty seconds too.
    EXPECT_NE(json(3500 * NS_PER_MS).find("\"recent\":[null,null,null]}"), std::string::npos);
}

TEST_F(served_figures, the_chart_keeps_its_last_seconds_only) {
    const int64_t seconds = static_cast<int64_t>(RECENT_SECONDS) + 10;
    for (int64_t second = 0; second < seconds; ++second) {
        readings.delivered(second * NS_PER_S, 0, static_cast<int32_t>(second), GATE_NS);
    }
    const readings_snapshot snapshot = readings.snapshot(seconds * NS_PER_S, true);
    const std::vector<std::optional<double>> &recent = snapshot.channels[0].recent;
    ASSERT_EQ(recent.size(), RECENT_SECONDS);
    EXPECT_EQ(recent.front(), 10.0);
    EXPECT_EQ(recent.back(), static_cast<double>(seconds - 1));
    // A long silence leaves a chart of empty seconds, not a longer one.
    const readings_snapshot later = readings.snapshot(1000 * NS_PER_S, true);
    EXPECT_EQ(later.channels[0].recent.size(), RECENT_SECONDS);
    EXPECT_FALSE(later.channels[0].recent.back());
}

struct route_case {
    std::string method;
    std::string target;
    unsigned status;
    std::string content_type; // its start
};

TEST(routes, three_paths_answer_get_and_head_and_nothing_else_is_found) {
    const std::vector<route_case> cases = {
        {"GET", "/metrics", 200, "text/plain; version=0.0.4"},
        {"HEAD", "/metrics", 200, "text/plain; version=0.0.4"},
        {"GET", "/metrics?name[]=zelk_up", 200, "text/plain; version=0.0.4"},
        {"GET", "/", 200, "text/html"},
        {"HEAD", "/", 200, "text/html"},
        {"GET", "/api/readings", 200, "application/json"},
        {"POST", "/metrics", 405, "text/plain"},
        {"PUT", "/", 405, "text/plain"},
        {"DELETE", "/api/readings", 405, "text/plain"},
        {"OPTIONS", "*", 405, "text/plain"},
        {"get", "/metrics", 405, "text/plain"}, // methods are case-sensitive
        {"GET", "/../../etc/passwd", 404, "text/plain"},
        {"GET", "/api/readings/../../../etc/passwd", 404, "text/plain"},
        {"GET", "/%2e%2e/%2e%2e/etc/passwd", 404, "text/plain"},
        {"GET", "//metrics", 404, "text/plain"},
        {"GET", "/metrics/", 404, "text/plain"},
        {"GET", "/index.html", 404, "text/plain"},
        {"GET", "/favicon.ico", 404, "text/plain"},
        {"GET", "http://127.0.0.1/etc/passwd", 404, "text/plain"},
        {"GET", "", 404, "text/plain"},
    };
    size_t snapshots = 0;
    served_readings readings{{{0, 0}}, {{0, 1, 1, 0xE000}}, "simulated", START_UNIX_MS};
    const snapshot_source source = [&](bool with_recent) {
        ++snapshots;
        return readings.snapshot(0, with_recent);
    };
    for (const route_case &entry : cases) {
        SCOPED_TRACE(entry.method + " " + entry.target);
        const size_t before = snapshots;
        const http_answer answer = answer_request(entry.method, entry.target, source);
        EXPECT_EQ(answer.status, entry.status);
        EXPECT_EQ(answer.content_type.rfind(entry.content_type, 0), 0U) << answer.content_type;
        // Only the figures' paths look at the figures.
        const bool figures = entry.status == 200 && entry.target != "/";
        EXPECT_EQ(snapshots - before, figures ? 1U : 0U);
        if (entry.status == 405) {
            ASSERT_EQ(answer.headers.size(), 1U);
            EXPECT_EQ(answer.headers[0],
                      std::make_pair(std::string("Allow"), std::string("GET, HEAD")));
        }
        if (entry.status == 404) {
            EXPECT_EQ(answer.body, "not found: zelk serve answers /, /metrics and /api/readings\n");
        }
    }
}

TEST(web_page, whole_in_itself_with_the_cells_tests_and_scripts_find) {
    const std::string &page = web_page();
    EXPECT_EQ(page.rfind("<!doctype html>", 0), 0U);
    // Nothing from elsewhere: no address with a scheme or of another host, no file to load.
    for (const char *outside : {"://", "src=", "href=", "@import", "url(", "<link"}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
    EXPECT_NE(page.find("fetch(\"api/readings\""), std::string::npos);
    EXPECT_NE(page.find("count.dataset.board = channel.board"), std::string::npos);
    EXPECT_NE(page.find("count.dataset.channel = channel.channel"), std::string::npos);
    const http_answer answer = answer_request("GET", "/", [](bool) { return readings_snapshot{}; });
    EXPECT_EQ(answer.body, page);
    bool policy = false;
    for (const auto &[name, value] : answer.headers) {
        policy = policy ||
                 (name == "Content-Security-Policy" && value.rfind("default-src 'none';", 0) == 0 &&
                  value.find("connect-src 'self'") != std::string::npos);
    }
    EXPECT_TRUE(policy) << "the browser is told to load nothing from elsewhere";
}

} // namespace
