// The zelk tool over the simulated boards: its output, messages and exit codes.
#include "tool_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// A bus whose rates the expectations below follow from: board 0 (listed last, so found first)
// counts 1000, 2000, 3000 and 4000 pulses per second, board 1 5000 to 8000.
const char *const TWO_BOARDS = "board 0x400 5000 6000 7000 8000\n"
                               "board 0x300 1000 2000 3000 4000\n";

class zelk_tool : public ::testing::Test {
protected:
    void TearDown() override { std::remove(config_path.c_str()); }

    // The environment of a tool run on the bus `config`.
    environment_changes bus(const std::string &config) const {
        std::ofstream(config_path, std::ios::binary) << config;
        return {{"ZELK_SIM_CONFIG", config_path}};
    }

    std::string config_path = ::testing::TempDir() + "zelk_tool_" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                              "_" + std::to_string(std::random_device{}()) + ".conf";
};

struct invocation {
    std::vector<std::string> arguments;
    int exit_code;
    std::string out;
    std::string err_begins; // the start of standard error ("" when nothing is expected there)
};

void expect_runs(const std::vector<invocation> &cases, const environment_changes &environment) {
    for (const invocation &wanted : cases) {
        std::string command_line = "zelk";
        for (const std::string &argument : wanted.arguments) {
            command_line += " " + argument;
        }
        SCOPED_TRACE(command_line);
        const tool_result result = run_tool(wanted.arguments, environment);
        EXPECT_EQ(result.exit_code, wanted.exit_code);
        EXPECT_EQ(result.out, wanted.out);
        EXPECT_EQ(result.err.substr(0, wanted.err_begins.size()), wanted.err_begins);
        EXPECT_EQ(result.err.empty(), wanted.err_begins.empty()) << result.err;
    }
}

TEST_F(zelk_tool, boards_counts_what_a_discovery_finds) {
    expect_runs({{{"boards"}, 0, "2 boards\n", ""}}, bus(TWO_BOARDS));
    expect_runs({{{"boards"}, 0, "1 board\n", ""}}, bus("board 0x300\n"));
    expect_runs({{{"boards"}, 0, "0 boards\n", ""}}, {{"ZELK_SIM_BOARDS", "0"}});
    expect_runs({{{"boards"}, 0, "2 boards\n", ""}}, {});
}

TEST_F(zelk_tool, a_bad_simulator_setting_is_told_once_and_leaves_no_boards) {
    const tool_result result = run_tool({"boards"}, {{"ZELK_SIM_BOARDS", "seventeen"}});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "0 boards\n");
    EXPECT_EQ(result.err, "zelk simulator: ZELK_SIM_BOARDS is \"seventeen\", not a number of "
                          "boards from 0 to 16; the simulated bus is empty\n");
}

TEST_F(zelk_tool, read_prints_rate_times_gate_of_the_channel_asked_for) {
    expect_runs(
        {
            {{"read", "0", "2"}, 0, "30\n", ""},                                 // 10 ms by default
            {{"read", "1", "3", "--param", "5"}, 0, "40\n", ""},                 // mode 1: 5 ms
            {{"read", "1", "0", "--mode", "4", "--param", "16"}, 0, "20\n", ""}, // 4 ms
            {{"read", "0", "3", "--mode", "2", "--param", "25", "--value", "0.5"}, 0, "40\n", ""},
        },
        bus(TWO_BOARDS));
}

TEST_F(zelk_tool, read_refuses_bad_boards_channels_and_configurations_with_exit_2) {
    expect_runs(
        {
            {{"read", "2", "0"},
             2,
             "",
             "zelk: board 2 does not exist: 2 boards were found, 0 to 1\n"},
            {{"read", "-1", "0"}, 2, "", "zelk: board -1 does not exist"},
            {{"read", "0", "4"}, 2, "", "channel: Value 4 not in range 0 to 3"},
            {{"read", "0"}, 2, "", "channel is required"},
            {{"read", "zero", "0"}, 2, "", "Could not convert: board = zero"},
            {{"read", "0", "0", "--mode", "5"},
             2,
             "",
             "zelk: configuration refused: mode must be 1, 2, 3 or 4\n"},
            {{"read", "0", "0", "--mode", "2"},
             2,
             "",
             "zelk: configuration refused: mode 2 admits parameter 24 or 25"},
            {{"read", "0", "0", "--value", "99.5"},
             2,
             "",
             "zelk: configuration refused: mode 2 admits a value"},
            {{"read", "0", "0", "--extra1", "nan"},
             2,
             "",
             "zelk: configuration refused: extra value 1 must not be NaN\n"},
            {{"read", "0", "0", "--extra2", "nan"},
             2,
             "",
             "zelk: configuration refused: extra value 2 must not be NaN\n"},
        },
        bus(TWO_BOARDS));
    expect_runs(
        {{{"read", "0", "0"}, 2, "", "zelk: board 0 does not exist: no boards were found\n"}},
        {{"ZELK_SIM_BOARDS", "0"}});
    expect_runs(
        {{{"read", "1", "0"}, 2, "", "zelk: board 1 does not exist: 1 board was found, board 0\n"}},
        bus("board 0x300\n"));
}

TEST_F(zelk_tool, read_of_a_channel_that_never_gets_ready_times_out_with_exit_3) {
    expect_runs({{{"read", "0", "1", "--timeout", "30"},
                  3,
                  "",
                  "zelk: board 0 channel 1: not ready within 30 ms\n"}},
                bus("board 0x300\nfault ready-stuck 0 1 clear\n"));
}

TEST_F(zelk_tool, read_of_a_count_that_never_holds_still_fails_with_exit_1) {
    expect_runs({{{"read", "0", "1"},
                  1,
                  "",
                  "zelk: board 0 channel 1: ready, but its count would not hold still for two "
                  "readings in a row\n"}},
                bus("board 0x300\nfault restless 0 1\n"));
}

TEST_F(zelk_tool, command_line_errors_exit_2_and_help_exits_0) {
    expect_runs(
        {
            {{}, 2, "", "zelk: a command is needed: boards, read, watch or doctor"},
            {{"count"}, 2, "", "The following argument was not expected: count"},
            {{"boards", "--all"}, 2, "", "The following argument was not expected: --all"},
            {{"watch", "--channels", "1,4"}, 2, "", "--channels: Value 4 not in range 0 to 3"},
            {{"watch", "--duration", "-1"}, 2, "", "--duration: Value -1 not in range"},
            {{"--version"}, 0, "1.0.0\n", ""},
        },
        bus(TWO_BOARDS));
    const tool_result help = run_tool({"watch", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--csv"), std::string::npos) << help.out;
}

TEST_F(zelk_tool, watch_needs_boards_to_watch) {
    expect_runs({{{"watch"}, 1, "", "zelk: no boards were found\n"}}, {{"ZELK_SIM_BOARDS", "0"}});
    expect_runs({{{"watch", "--boards", "0,2"}, 2, "", "zelk: board 2 does not exist"},
                 {{"watch", "--mode", "3", "--param", "0"},
                  2,
                  "",
                  "zelk: configuration refused: mode 2 admits parameter 24 or 25"},
                 {{"watch", "--csv", "--duration", "0"}, 0, "time_ms,board,channel,count\n", ""}},
                bus(TWO_BOARDS));
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

size_t line_count(const std::string &text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(zelk_tool, watch_csv_writes_each_count_as_a_row_until_ctrl_c) {
    running_tool watch({"watch", "--csv", "--boards", "1", "--channels", "0,2", "--interval", "1"},
                       bus(TWO_BOARDS), false);
    ASSERT_TRUE(watch.read_until([](const std::string &out) { return line_count(out) >= 7; }));
    watch.interrupt();
    const tool_result result = watch.finish();
    EXPECT_EQ(result.exit_code, 0) << "Ctrl-C ends the watch cleanly";
    EXPECT_EQ(result.err, "");

    const std::vector<std::string> lines = lines_of(result.out);
    ASSERT_GE(lines.size(), 7U);
    EXPECT_EQ(lines[0], "time_ms,board,channel,count");
    long previous_time = 0;
    for (size_t n = 1; n < lines.size(); ++n) {
        long time_ms = -1;
        int board = -1;
        int channel = -1;
        int count = -1;
        char end = '\0';
        ASSERT_EQ(std::sscanf(lines[n].c_str(), "%ld,%d,%d,%d%c", &time_ms, &board, &channel,
                              &count, &end),
                  4)
            << lines[n];
        EXPECT_GE(time_ms, previous_time);
        previous_time = time_ms;
        EXPECT_EQ(board, 1);
        EXPECT_TRUE(channel == 0 || channel == 2) << lines[n];
        EXPECT_EQ(count, channel == 0 ? 50 : 70) << "10 ms at 5000 or 7000 pulses per second";
    }
}

TEST_F(zelk_tool, watch_without_a_terminal_writes_one_line_per_count) {
    running_tool watch({"watch", "--boards", "0", "--channels", "3"}, bus(TWO_BOARDS), false);
    ASSERT_TRUE(watch.read_until([](const std::string &out) { return line_count(out) >= 3; }));
    watch.interrupt();
    const tool_result result = watch.finish();
    EXPECT_EQ(result.exit_code, 0);
    for (const std::string &line : lines_of(result.out)) {
        long time_ms = -1;
        EXPECT_EQ(std::sscanf(line.c_str(), "t=%ldms board=0 channel=3 count=40", &time_ms), 1)
            << line;
        EXPECT_NE(line.find(" count=40"), std::string::npos) << line;
    }
}

TEST_F(zelk_tool, watch_on_a_terminal_redraws_a_table_in_place) {
    running_tool watch({"watch", "--channels", "1"}, bus(TWO_BOARDS), true);
    // Both boards' channel 1 have delivered (20 and 60) once the table shows both counts.
    ASSERT_TRUE(watch.read_until([](const std::string &out) {
        return out.find("     20 ") != std::string::npos &&
               out.find("     60 ") != std::string::npos;
    }));
    watch.interrupt();
    const tool_result result = watch.finish();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("board channel      count readings/s"), std::string::npos);
    EXPECT_NE(result.out.find("\x1b[3A"), std::string::npos) << "cursor back over 3 lines";
    const size_t last_table = result.out.rfind("board channel");
    ASSERT_NE(last_table, std::string::npos);
    const std::string tail = result.out.substr(last_table);
    EXPECT_NE(tail.find("    0       1         20"), std::string::npos) << tail;
    EXPECT_NE(tail.find("    1       1         60"), std::string::npos) << tail;
}

} // namespace
