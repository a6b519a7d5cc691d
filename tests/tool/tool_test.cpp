// SPDX-License-Identifier: MIT
// The zelk tool over the simulated boards: its output, messages and exit codes.
#include "tool_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// A bus whose rates the expectations below follow from: board 0 (listed last, so found first)
// counts 1000, 2000, 3000 and 4000 pulses per second, board 1 5000 to 8000.
const char *const TWO_BOARDS = "board 0x400 5000 6000 7000 8000\n"
                               "board 0x300 1000 2000 3000 4000\n";

// Runs the tool as a child process on a simulated bus and checks its standard output, standard
// error and exit code. A test describes its bus as text; bus() writes that to a file and answers
// the environment variable that points the tool to it. Commands that end by themselves go through
// tables and expect_runs. A watch that has to be interrupted, or cut off from its reader, is held
// as a running_tool: read until enough has arrived, act, then finish. Expected counts are a
// channel's pulse rate times its gate time.
class zelk_tool : public ::testing::Test {
protected:
    void TearDown() override { std::remove(config_path.c_str()); }

    // The environment of a tool run on the bus `config`.
    environment_changes bus(const std::string &config) const {
        // The stream is a temporary, so the file is written and closed before the tool starts. A
        // second call in the same test overwrites the first bus, so use the result before calling
        // again.
        std::ofstream(config_path, std::ios::binary) << config;
        return {{"ZELK_SIM_CONFIG", config_path}};
    }

    // The test's name and a random number keep tests that run side by side from overwriting or
    // removing each other's bus file.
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
        // Only the start is compared, so a row may stop before wording it doesn't care about; a
        // row that ends in a line break also fixes where the line ends.
        EXPECT_EQ(result.err.substr(0, wanted.err_begins.size()), wanted.err_begins);
        // An empty start matches any text, so this is the check that catches an unexpected message
        // where none is wanted, and a missing one where one is.
        EXPECT_EQ(result.err.empty(), wanted.err_begins.empty()) << result.err;
    }
}

// A final line break adds no empty line: "a\nb\n" gives two lines. An unfinished last line is
// still included, unlike in line_count.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Splits at plain commas without any quoting. An empty field at the very end is dropped, so "a,"
// gives one field; the callers' check on the number of fields would notice.
std::vector<std::string> fields_of(const std::string &row) {
    std::vector<std::string> fields;
    std::istringstream stream(row);
    std::string field;
    while (std::getline(stream, field, ',')) {
        fields.push_back(field);
    }
    return fields;
}

// "2026-12-23T21:40:01.042Z": a digit wherever the pattern has a 0.
bool is_utc_text(const std::string &text) {
    const std::string pattern = "0000-00-00T00:00:00.000Z";
    if (text.size() != pattern.size()) {
        return false;
    }
    for (size_t n = 0; n < text.size(); ++n) {
        const bool digit = text[n] >= '0' && text[n] <= '9';
        // Checks the shape, not the calendar: month 99 would pass. Where the pattern has no 0, the
        // character has to be the same, which fixes the dashes, colons, T and Z.
        if (pattern[n] == '0' ? !digit : text[n] != pattern[n]) {
            return false;
        }
    }
    return true;
}

// Counts finished lines, so a read_until that waits for n lines does not stop in the middle of a
// row.
size_t line_count(const std::string &text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(zelk_tool, boards_lists_each_board_with_its_location_window_and_provider) {
    expect_runs({{{"boards"},
                  0,
                  "board 0: bus 1, slot 2, I/O 0x0300-0x030F, simulated\n"
                  "board 1: bus 1, slot 1, I/O 0x0400-0x040F, simulated\n"
                  "board 2: bus 1, slot 0, I/O 0xE000-0xE00F, simulated\n"
                  "3 boards\n",
                  ""}},
                bus("board 0xE000\n" + std::string(TWO_BOARDS)));
    // A board whose open fails is no board: the numbering closes up, and the board is named.
    expect_runs({{{"boards"},
                  0,
                  "board 0: bus 1, slot 0, I/O 0x0400-0x040F, simulated\n"
                  "not opened: bus 1, slot 1, I/O 0x0300-0x030F, simulated: its open failed "
                  "(status 0x7A01)\n"
                  "1 board\n",
                  ""}},
                bus(std::string(TWO_BOARDS) + "fault open 1\n"));
    expect_runs({{{"boards"},
                  1,
                  "0 boards\n",
                  "zelk: no boards were found: zelk doctor shows what zelk sees on the bus, and "
                  "why\n"}},
                {{"ZELK_SIM_BOARDS", "0"}});
}

// examples/buses/busy-board.conf: another program holds one of the two boards.
TEST_F(zelk_tool, boards_names_a_board_another_program_holds) {
    expect_runs({{{"boards"},
                  0,
                  "board 0: bus 1, slot 0, I/O 0xE000-0xE00F, simulated\n"
                  "not opened: bus 1, slot 1, I/O 0xE100-0xE10F, simulated: busy: another "
                  "program holds it\n"
                  "1 board\n",
                  ""}},
                {{"ZELK_SIM_CONFIG", ZELK_EXAMPLES_DIR "/buses/busy-board.conf"}});
    // Held, the only board: no board, the hint to doctor, and the board named all the same.
    expect_runs({{{"boards"},
                  1,
                  "not opened: bus 1, slot 0, I/O 0xE000-0xE00F, simulated: busy: another "
                  "program holds it\n"
                  "0 boards\n",
                  "zelk: no boards were found: zelk doctor shows what zelk sees on the bus, and "
                  "why\n"}},
                bus("board 0xE000\nfault busy 0\n"));
}

TEST_F(zelk_tool, a_bad_simulator_setting_is_told_once_and_leaves_no_boards) {
    const tool_result result = run_tool({"boards"}, {{"ZELK_SIM_BOARDS", "seventeen"}});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "0 boards\n");
    // The whole of standard error is compared, so a complaint printed a second time would fail
    // here. The usual "no boards" message follows it, because a refused setting leaves an empty
    // bus, not a default one.
    EXPECT_EQ(result.err, "zelk simulator: ZELK_SIM_BOARDS is \"seventeen\", not a number of "
                          "boards from 0 to 16; the simulated bus is empty\n"
                          "zelk: no boards were found: zelk doctor shows what zelk sees on the "
                          "bus, and why\n");
}

TEST_F(zelk_tool, read_prints_rate_times_gate_of_the_channel_asked_for) {
    // Board 0 channel 2 counts 3000 pulses per second, so 10 ms give 30; board 1 channel 3 at 8000
    // gives 40 in 5 ms. Mode 4 with parameter 16 gives 20 at 5000 per second, a gate of 4 ms, and
    // mode 2 with parameter 25 gives 40 at 4000, a gate of 10 ms.
    expect_runs(
        {
            {{"read", "0", "2"}, 0, "30\n", ""},                                 // 10 ms by default
            {{"read", "1", "3", "--param", "5"}, 0, "40\n", ""},                 // mode 1: 5 ms
            {{"read", "1", "0", "--mode", "4", "--param", "16"}, 0, "20\n", ""}, // 4 ms
            {{"read", "0", "3", "--mode", "2", "--param", "25", "--value", "0.5"}, 0, "40\n", ""},
        },
        bus(TWO_BOARDS));
}

// --verbose adds the gate as the tool timed it and the rate over it: board 1's channel 2 counts
// 7000 pulses a second, 70 in the default 10 ms gate.
TEST_F(zelk_tool, read_verbose_states_the_gate_it_timed_and_the_rate) {
    const tool_result result = run_tool({"read", "1", "2", "--verbose"}, bus(TWO_BOARDS));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    double gate_ms = 0.0;
    double error_ms = 0.0;
    double rate_khz = 0.0;
    int end = 0;
    ASSERT_EQ(std::sscanf(result.out.c_str(),
                          "70\ngate %lf ms +- %lf ms, rate %lf kHz (timed by this PC, not the "
                          "board's figure)\n%n",
                          &gate_ms, &error_ms, &rate_khz, &end),
              3)
        << result.out;
    EXPECT_EQ(static_cast<size_t>(end), result.out.size()) << result.out;
    EXPECT_LE(std::fabs(gate_ms - 10.0), error_ms + 0.001) << "the gate lies within the error";
    EXPECT_GT(error_ms, 0.0);
    // The rate shows tenths of a kilohertz: the product holds the count within that rounding.
    EXPECT_NEAR(rate_khz * gate_ms, 70.0, 0.05 * gate_ms + 0.001) << "count / gate";
}

TEST_F(zelk_tool, read_on_a_terminal_says_the_count_is_simulated) {
    // The note is for a person at a terminal: through a pipe, as in the test above, the output is
    // the bare number, which scripts can parse. Board 1 channel 1 counts 6000 per second, so 10 ms
    // give 60.
    const tool_result result =
        run_tool({"read", "1", "1"}, bus(TWO_BOARDS), tool_output{true, 80, 24, ""});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "60 (simulated)\r\n"); // the terminal turns \n into \r\n
}

TEST_F(zelk_tool, read_refuses_bad_indices_and_names_the_rule_a_configuration_breaks) {
    expect_runs(
        {
            {{"read", "2", "0"},
             2,
             "",
             "zelk: board 2 does not exist: 2 boards were found, 0 to 1\n"},
            {{"read", "", "0"}, 2, "", "zelk: board: \"\" is not a whole number from 0 to 7"},
            {{"read", "1.0", "0"}, 2, "", "zelk: board: 1.0 is not a whole number from 0 to 7"},
            {{"read", "-1", "0"}, 2, "", "zelk: board: -1 is not a whole number from 0 to 7"},
            {{"read", "0x1", "0"}, 2, "", "zelk: board: 0x1 is not a whole number from 0 to 7"},
            {{"read", "0", "4"}, 2, "", "zelk: channel: 4 is not a whole number from 0 to 3"},
            {{"read", "0"}, 2, "", "zelk: channel is required"},
            {{"read", "0", "0", "--mode", "0"},
             2,
             "",
             "zelk: configuration refused: mode 0 is out of range: the modes are 1 to 4\n"},
            {{"read", "0", "0", "--mode", "5"},
             2,
             "",
             "zelk: configuration refused: mode 5 is out of range: the modes are 1 to 4\n"},
            {{"read", "0", "0", "--mode", "2"},
             2,
             "",
             "zelk: configuration refused: mode 2 does not take parameter 10: mode 2 takes 24 or "
             "25\n"},
            {{"read", "0", "0", "--param", "17"},
             2,
             "",
             "zelk: configuration refused: mode 1 does not take parameter 17: modes 1, 3 and 4 "
             "take 1 to 16\n"},
            {{"read", "0", "0", "--value", "99.5"},
             2,
             "",
             "zelk: configuration refused: mode 1 does not take value 99.5: modes 1, 3 and 4 take "
             "values from 1 to 99\n"},
            {{"read", "0", "0", "--mode", "2", "--param", "24", "--value", "1.5"},
             2,
             "",
             "zelk: configuration refused: mode 2 does not take value 1.5: mode 2 takes values "
             "from 1.17549435e-38 to 1\n"},
            {{"read", "0", "0", "--value", "nan"},
             2,
             "",
             "zelk: configuration refused: mode 1 does not take value nan"},
            {{"read", "0", "0", "--value", "1e300"},
             2,
             "",
             "zelk: --value: 1e300 is beyond the range of a 32-bit float (largest "
             "3.4028235e+38)"},
            {{"read", "0", "0", "--value", "0x1p0"}, 2, "", "zelk: --value: 0x1p0 is not a number"},
            // The largest float in its shortest decimal is that float, as every parser reads it.
            {{"read", "0", "0", "--extra1", "3.4028235e38", "--extra2", "-3.4028235e38"},
             0,
             "10\n",
             ""},
            {{"read", "0", "0", "--extra1", "3.4028236e38"},
             2,
             "",
             "zelk: --extra1: 3.4028236e38 is beyond the range of a 32-bit float"},
            {{"read", "0", "0", "--extra1", "nan"},
             2,
             "",
             "zelk: configuration refused: extra value 1 is NaN: an extra value may be anything "
             "but NaN\n"},
            {{"read", "0", "0", "--extra2", "nan"},
             2,
             "",
             "zelk: configuration refused: extra value 2 is NaN"},
            {{"read", "0", "0", "--extra1", "-inf", "--extra2", "inf"}, 0, "10\n", ""},
            {{"read", "0", "0", "--timeout", "-5"},
             2,
             "",
             "zelk: --timeout: -5 is not a whole number from 0 to 3600000"},
            {{"read", "0", "0", "--timeout", "0x10"},
             2,
             "",
             "zelk: --timeout: 0x10 is not a whole number from 0 to 3600000"},
        },
        bus(TWO_BOARDS));
    expect_runs(
        {{{"read", "1", "0"}, 2, "", "zelk: board 1 does not exist: 1 board was found, board 0\n"}},
        bus("board 0x300\n"));
}

TEST_F(zelk_tool, read_of_a_channel_that_never_gets_ready_times_out_with_exit_3) {
    expect_runs({{{"read", "0", "1", "--timeout", "30", "--param", "16"},
                  3,
                  "",
                  "zelk: board 0 channel 1: not ready 30 ms after its start: its gate (mode 1, "
                  "parameter 16) did not end within --timeout\n"}},
                bus("board 0x300\nfault ready-stuck 0 1 clear\n"));
}

// Every command that needs a board says so alike when none is found, and points to doctor.
TEST_F(zelk_tool, every_command_without_a_board_exits_1_pointing_to_doctor) {
    const std::string hint =
        "zelk: no boards were found: zelk doctor shows what zelk sees on the bus, and why\n";
    expect_runs({{{"boards"}, 1, "0 boards\n", hint},
                 {{"read", "0", "0"}, 1, "", hint},
                 {{"read", "3", "1", "--mode", "2"}, 1, "", hint},
                 {{"watch"}, 1, "", hint},
                 {{"watch", "--csv", "--boards", "1"}, 1, "", hint}},
                {{"ZELK_SIM_BOARDS", "0"}});
    const tool_result doctor = run_tool({"doctor"}, {{"ZELK_SIM_BOARDS", "0"}});
    EXPECT_EQ(doctor.exit_code, 1);
}

// The build tree's run path ends in "/." (room for the install's), which the loader keeps in the
// name it found the provider under; the doctor names the file without it.
TEST_F(zelk_tool, doctor_names_the_provider_file_without_dot_components) {
    const tool_result doctor = run_tool({"doctor"});
    const std::string line_start = "SDK provider: simulated (";
    const size_t start = doctor.out.find(line_start);
    ASSERT_NE(start, std::string::npos) << doctor.out;
    const size_t path_start = start + line_start.size();
    const std::string path =
        doctor.out.substr(path_start, doctor.out.find(", ", path_start) - path_start);
    EXPECT_EQ(path.find("/./"), std::string::npos) << path;
    EXPECT_TRUE(std::ifstream(path).good()) << path;
}

TEST_F(zelk_tool, read_of_a_count_that_never_holds_still_fails_with_exit_1) {
    // The channel does get ready here, so this is not the timeout above: two readings in a row
    // never agree, and the answer is exit code 1, with no count printed.
    expect_runs({{{"read", "0", "1"},
                  1,
                  "",
                  "zelk: board 0 channel 1: ready, but its count would not hold still for two "
                  "readings in a row\n"}},
                bus("board 0x300\nfault restless 0 1\n"));
}

TEST_F(zelk_tool, command_line_errors_exit_2) {
    expect_runs(
        {
            {{}, 2, "", "zelk: a command is needed: boards, read, watch, serve, doctor or help"},
            {{"bords"},
             2,
             "",
             "zelk: unknown command \"bords\": did you mean boards? (zelk help tells more)\n"},
            {{"count"},
             2,
             "",
             "zelk: unknown command \"count\"; the commands are boards, read, watch, serve, "
             "doctor or help (zelk help tells more)\n"},
            {{"--bords"}, 2, "", "zelk: unknown option --bords (zelk help tells more)\n"},
            {{"boards", "--all"},
             2,
             "",
             "zelk: boards: unknown option --all (zelk help boards tells more)\n"},
            {{"boards", "all"},
             2,
             "",
             "zelk: boards: one argument too many, \"all\" (zelk help boards tells more)\n"},
            {{"watch", "--durations", "2"},
             2,
             "",
             "zelk: watch: unknown option --durations: did you mean --duration? (zelk help watch "
             "tells more)\n"},
            {{"watch", "--chanels=1"},
             2,
             "",
             "zelk: watch: unknown option --chanels: did you mean --channels? (zelk help watch "
             "tells more)\n"},
            {{"read", "0", "0", "--timout", "5"},
             2,
             "",
             "zelk: read: unknown option --timout: did you mean --timeout? (zelk help read tells "
             "more)\n"},
            {{"help", "count"},
             2,
             "",
             "zelk: help: there is no command \"count\"; the commands are boards, read, watch, "
             "serve, doctor or help\n"},
            {{"help", "wacth"},
             2,
             "",
             "zelk: help: there is no command \"wacth\": did you mean watch?\n"},
            {{"help", "read", "watch"}, 2, "", "zelk: help takes one command at most\n"},
            {{"--version"}, 0, "1.0.0\n", ""},
        },
        bus(TWO_BOARDS));
}

TEST_F(zelk_tool, watch_refuses_bad_numbers_and_index_lists_at_once) {
    const std::vector<invocation> refusals = {
        {{"watch", "--duration", "nan"}, 2, "", "zelk: --duration: nan is not a number from 0 to"},
        {{"watch", "--duration", "inf"}, 2, "", "zelk: --duration: inf is not a number from 0 to"},
        {{"watch", "--duration", "-1"}, 2, "", "zelk: --duration: -1 is not a number from 0 to"},
        {{"watch", "--duration", "1e9"}, 2, "", "zelk: --duration: 1e9 is not a number from 0 to"},
        {{"watch", "--duration", ""}, 2, "", "zelk: --duration: \"\" is not a number from 0 to"},
        {{"watch", "--duration", "5s"}, 2, "", "zelk: --duration: 5s is not a number from 0 to"},
        {{"watch", "--interval", "4294967295"},
         2,
         "",
         "zelk: --interval: 4294967295 is not a number from 0 to 3600000"},
        {{"watch", "--interval", "-0.5"}, 2, "", "zelk: --interval: -0.5 is not a number"},
        {{"watch", "--count", "0"}, 2, "", "zelk: --count: 0 is not a whole number from 1 to"},
        {{"watch", "--duration", "0x10"},
         2,
         "",
         "zelk: --duration: 0x10 is not a number from 0 to"},
        {{"watch", "--interval", "0x1p4"}, 2, "", "zelk: --interval: 0x1p4 is not a number from"},
        {{"watch", "--count", "2.5"}, 2, "", "zelk: --count: 2.5 is not a whole number from 1 to"},
        {{"watch", "--channels", "1,4"},
         2,
         "",
         "zelk: --channels: 4 is not a whole number from 0 to 3"},
        {{"watch", "--channels", "0,0"}, 2, "", "zelk: --channels: 0 is given twice"},
        {{"watch", "--channels", ""}, 2, "", "zelk: --channels: an empty index in \"\""},
        {{"watch", "--channels", "1,,2"}, 2, "", "zelk: --channels: an empty index in 1,,2"},
        {{"watch", "--boards", "1,0,1"}, 2, "", "zelk: --boards: 1 is given twice"},
        {{"watch", "--boards", "0,2"}, 2, "", "zelk: board 2 does not exist"},
        {{"watch", "--mode", "3", "--param", "0"},
         2,
         "",
         "zelk: configuration refused: mode 3 does not take parameter 0: modes 1, 3 and 4 take 1 "
         "to 16\n"},
    };
    // Each is refused before a single step, so none of these runs waits for anything.
    expect_runs(refusals, bus(TWO_BOARDS));
}

TEST_F(zelk_tool, help_shows_one_exit_code_table_for_every_command) {
    const std::string table_start = "Exit status, the same for every command:\n  0  done";
    for (const std::vector<std::string> &asked :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"help"},
                                               {"help", "watch"},
                                               {"watch", "--help"},
                                               {"help", "boards"},
                                               {"read", "--help"}}) {
        SCOPED_TRACE(asked[0] + (asked.size() > 1 ? " " + asked[1] : ""));
        const tool_result help = run_tool(asked, bus(TWO_BOARDS));
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_NE(help.out.find(table_start), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("  4  output lost"), std::string::npos) << help.out;
    }
    EXPECT_NE(run_tool({"help", "watch"}).out.find("--csv"), std::string::npos);
    EXPECT_NE(run_tool({"help"}).out.find("Subcommands:"), std::string::npos);
}

TEST_F(zelk_tool, watch_that_delivers_nothing_warns_and_exits_1) {
    expect_runs({{{"watch"},
                  1,
                  "",
                  "zelk: no boards were found: zelk doctor shows what zelk sees on the bus"}},
                {{"ZELK_SIM_BOARDS", "0"}});
    expect_runs({{{"watch", "--csv", "--duration", "0"},
                  1,
                  "utc,time_seconds,board,channel,mode,param,count,gate_seconds,rate_hz\n",
                  "zelk: no channel delivered a count in 0.0 s\n"}},
                bus(TWO_BOARDS));

    const tool_result dead =
        run_tool({"watch", "--csv", "--boards", "0", "--channels", "1,2", "--duration", "0.5"},
                 bus("board 0x300\nfault ready-stuck 0 * clear\n"));
    EXPECT_EQ(dead.exit_code, 1);
    EXPECT_EQ(dead.out, "utc,time_seconds,board,channel,mode,param,count,gate_seconds,rate_hz\n");
    // Never having delivered, each channel is judged by the library's 21 ms wait: 10 of them.
    const std::vector<std::string> messages = lines_of(dead.err);
    ASSERT_EQ(messages.size(), 3U) << dead.err;
    int silent_ms = -1;
    int end = -1;
    ASSERT_EQ(std::sscanf(messages[0].c_str(),
                          "zelk: warning: board 0 channel 1: no count for %d ms, 10 times the "
                          "library's 21 ms wait (no gate seen yet); watching on%n",
                          &silent_ms, &end),
              1)
        << messages[0];
    EXPECT_EQ(static_cast<size_t>(end), messages[0].size()) << messages[0];
    EXPECT_GE(silent_ms, 210) << "not before the tenth wait is over";
    EXPECT_NE(messages[1].find("board 0 channel 2: no count for"), std::string::npos);
    EXPECT_EQ(messages[2], "zelk: no channel delivered a count in 0.5 s");
}

TEST_F(zelk_tool, watch_into_a_full_disk_says_so_and_exits_4) {
    // /dev/full accepts the open and fails each write with "no space left". The third run, with a
    // duration of 0, has nothing but the header to lose, and that has to be reported as well.
    for (const std::vector<std::string> &arguments :
         std::vector<std::vector<std::string>>{{"watch", "--csv"},
                                               {"watch", "--boards", "1"},
                                               {"watch", "--csv", "--duration", "0"}}) {
        SCOPED_TRACE(arguments.back());
        const tool_result full = run_tool(arguments, bus(TWO_BOARDS), {false, 80, 24, "/dev/full"});
        EXPECT_EQ(full.exit_code, 4);
        EXPECT_EQ(full.err, "zelk: writing to standard output failed (No space left on "
                            "device): the watch stopped, and counts were lost\n");
    }
    // A command that is not a watch gives the same reason and exit code, but without the words
    // about a stopped watch and lost counts.
    const tool_result boards = run_tool({"boards"}, bus(TWO_BOARDS), {false, 80, 24, "/dev/full"});
    EXPECT_EQ(boards.exit_code, 4);
    EXPECT_EQ(boards.err, "zelk: writing to standard output failed (No space left on device)\n");
}

// `zelk watch | head -1`: the reader had what it wanted, so the run ends quietly and done.
TEST_F(zelk_tool, a_pipe_closed_by_its_reader_ends_the_run_quietly_with_exit_0) {
    for (const std::vector<std::string> &arguments :
         std::vector<std::vector<std::string>>{{"watch", "--csv"}, {"watch"}}) {
        SCOPED_TRACE(arguments.back());
        running_tool watch(arguments, bus(TWO_BOARDS), false);
        ASSERT_TRUE(watch.read_until([](const std::string &out) { return line_count(out) >= 1; }));
        watch.close_output();
        const tool_result result = watch.finish();
        EXPECT_EQ(result.exit_code, 0) << "not ended by SIGPIPE, nor told as lost output";
        EXPECT_EQ(result.err, "");
    }
}

// A terminal that goes away under the tool fails its writes with EIO: output is lost, and said.
TEST_F(zelk_tool, watch_into_a_terminal_that_went_away_says_so_and_exits_4) {
    running_tool watch({"watch", "--csv"}, bus(TWO_BOARDS), tool_output{true, 80, 24, ""});
    ASSERT_TRUE(watch.read_until([](const std::string &out) { return line_count(out) >= 2; }));
    watch.close_output();
    const tool_result result = watch.finish();
    EXPECT_EQ(result.exit_code, 4);
    EXPECT_EQ(result.err, "zelk: writing to standard output failed (Input/output error): the "
                          "watch stopped, and counts were lost\n");
}

TEST_F(zelk_tool, watch_csv_count_gives_each_channel_that_many_rows_with_time_and_settings) {
    const tool_result result = run_tool(
        {"watch", "--csv", "--boards", "1", "--channels", "0,2", "--count", "3"}, bus(TWO_BOARDS));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 7U) << result.out;
    EXPECT_EQ(lines[0], "utc,time_seconds,board,channel,mode,param,count,gate_seconds,rate_hz");
    int rows_of_channel[3] = {0, 0, 0};
    double previous_time = 0.0;
    std::string previous_utc;
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::vector<std::string> fields = fields_of(lines[n]);
        ASSERT_EQ(fields.size(), 9U) << lines[n];
        EXPECT_TRUE(is_utc_text(fields[0])) << lines[n];
        const double time_seconds = std::stod(fields[1]);
        EXPECT_GE(time_seconds, previous_time);
        EXPECT_GE(fields[0], previous_utc) << "ISO 8601 sorts as text";
        previous_time = time_seconds;
        previous_utc = fields[0];
        EXPECT_EQ(fields[2], "1");
        const int channel = std::stoi(fields[3]);
        ASSERT_TRUE(channel == 0 || channel == 2) << lines[n];
        ++rows_of_channel[channel];
        EXPECT_EQ(fields[4] + "," + fields[5], "1,10") << "mode and parameter";
        const int count = std::stoi(fields[6]);
        EXPECT_EQ(count, channel == 0 ? 50 : 70) << "10 ms at 5000 or 7000 pulses per second";
        // Seconds to the microsecond and hertz to a tenth; the rate is the count over the gate.
        EXPECT_EQ(fields[7].size(), 8U) << fields[7];
        const double gate_seconds = std::stod(fields[7]);
        const double rate_hz = std::stod(fields[8]);
        ASSERT_GT(gate_seconds, 0.0) << lines[n];
        EXPECT_NEAR(rate_hz, count / gate_seconds, 0.05 + count / gate_seconds * 1e-4) << lines[n];
    }
    EXPECT_EQ(rows_of_channel[0], 3);
    EXPECT_EQ(rows_of_channel[2], 3);
}

TEST_F(zelk_tool, watch_ends_at_ctrl_c_whatever_its_interval) {
    // The interval is far longer than the test should take, so a watch that slept through the
    // signal would show up as a long delay.
    running_tool watch({"watch", "--csv", "--channels", "3", "--interval", "10000"},
                       bus(TWO_BOARDS), false);
    // Each board's first count comes at once; the next would be 10 s later.
    ASSERT_TRUE(watch.read_until([](const std::string &out) { return line_count(out) >= 3; }));
    watch.interrupt();
    const tool_result result = watch.finish();
    EXPECT_EQ(result.exit_code, 0) << "Ctrl-C ends the watch cleanly";
    EXPECT_EQ(result.err, "");
    // Still the header and one row from each of the two boards: the interrupt must not bring out
    // an extra count.
    EXPECT_EQ(line_count(result.out), 3U) << result.out;
}

TEST_F(zelk_tool, watch_without_a_terminal_writes_one_line_per_count) {
    running_tool watch({"watch", "--boards", "0", "--channels", "3"}, bus(TWO_BOARDS), false);
    ASSERT_TRUE(watch.read_until([](const std::string &out) { return line_count(out) >= 3; }));
    watch.interrupt();
    const tool_result result = watch.finish();
    EXPECT_EQ(result.exit_code, 0);
    for (const std::string &line : lines_of(result.out)) {
        long time_ms = -1;
        double gate_ms = 0.0;
        double rate_khz = 0.0;
        int end = 0;
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "t=%ldms board=0 channel=3 count=40 gate=%lfms "
                              "rate=%lfkHz%n",
                              &time_ms, &gate_ms, &rate_khz, &end),
                  3)
            << line;
        EXPECT_EQ(static_cast<size_t>(end), line.size()) << line;
        // Tenths of a kilohertz, thousandths of a millisecond: the product holds the count
        // within their rounding.
        EXPECT_NEAR(rate_khz * gate_ms, 40.0, 0.05 * gate_ms + 0.0005 * rate_khz + 0.001)
            << "the rate is the count over the gate";
    }
}

// What a terminal would show of the live table's last drawing: the text after its last cursor
// movement, each line as it appears.
std::vector<std::string> last_table(const std::string &out) {
    // The sequence erases from the cursor to the end of the screen, and a new drawing follows it.
    // It is three characters long, hence the + 3; without one, the text is taken from its start.
    const size_t erase = out.rfind("\x1b[J");
    std::string tail = out.substr(erase == std::string::npos ? 0 : erase + 3);
    // The sequence that shows the cursor again comes after the last table. If it is absent, find
    // gives npos and substr keeps the whole text.
    const size_t shown = tail.find("\x1b[?25h");
    tail = tail.substr(0, shown);
    // The terminal turns each \n into \r\n, and a \r left at the end would spoil the comparisons
    // and widths.
    tail.erase(std::remove(tail.begin(), tail.end(), '\r'), tail.end());
    return lines_of(tail);
}

// Columns a line takes on the screen: UTF-8 continuation bytes take none.
size_t columns_of(const std::string &line) {
    return static_cast<size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        // Continuation bytes have the form 10xxxxxx. The half-height block is the three bytes E2
        // 96 84, of which just the first is counted, so it takes one column.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

tool_result watch_on_terminal(const environment_changes &environment, unsigned short columns,
                              unsigned short rows, const std::vector<std::string> &options) {
    std::vector<std::string> arguments{"watch"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    running_tool watch(arguments, environment, tool_output{true, columns, rows, ""});
    // Three redraws, so the sparklines have cells.
    EXPECT_TRUE(watch.read_until([](const std::string &out) {
        size_t drawings = 0;
        // Each drawing has one title, so counting titles counts drawings: the first one and three
        // redraws make the four asked for.
        for (size_t at = out.find("zelk watch"); at != std::string::npos;
             at = out.find("zelk watch", at + 1)) {
            ++drawings;
        }
        return drawings >= 4;
    }));
    // These watches are given no duration, so without the interrupt finish would not return.
    watch.interrupt();
    return watch.finish();
}

TEST_F(zelk_tool, watch_on_a_terminal_redraws_a_table_in_place_with_sparklines) {
    environment_changes environment = bus(TWO_BOARDS);
    environment.emplace_back("LC_ALL", "C.UTF-8");
    const tool_result result = watch_on_terminal(environment, 100, 30, {"--channels", "1"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("\r\x1b[4A\x1b[J"), std::string::npos) << "back over 4 lines";
    EXPECT_EQ(result.out.find("\x1b[2J"), std::string::npos) << "no clearing without a resize";
    const std::vector<std::string> table = last_table(result.out);
    ASSERT_EQ(table.size(), 4U) << result.out;
    EXPECT_EQ(table[0].rfind("zelk watch  ", 0), 0U) << table[0];
    EXPECT_NE(table[0].find("2 channels  simulated"), std::string::npos) << table[0];
    EXPECT_EQ(table[1].rfind("board  channel     count        rate        gate  readings/s       "
                             "min       max  last counts",
                             0),
              0U)
        << table[1];
    // Board 0's channel 1 counts 2000 pulses a second, board 1's 6000: the rate is the count
    // over the gate the watch measured.
    EXPECT_EQ(table[2].rfind("    0        1        20     2.0 kHz   ", 0), 0U) << table[2];
    EXPECT_EQ(table[3].rfind("    1        1        60     6.0 kHz   ", 0), 0U) << table[3];
    for (const std::string &line : {table[2], table[3]}) {
        EXPECT_NE(line.find("\u2584"), std::string::npos) << "a steady count sits at half height";
        EXPECT_LE(columns_of(line), 99U) << line;
    }
    EXPECT_EQ(result.out.substr(result.out.size() - 6), "\x1b[?25h") << "the cursor comes back";
}

TEST_F(zelk_tool, a_warning_on_the_terminal_goes_above_the_table_not_into_it) {
    // The duration is a safeguard: if the warning never came, the output would end after 2 s and
    // read_until would answer false instead of waiting on.
    running_tool watch({"watch", "--channels", "0,1", "--duration", "2"},
                       bus(std::string(TWO_BOARDS) + "fault ready-stuck 1 1 clear\n"),
                       tool_output{true, 100, 30, ""});
    // Board 1's channel 1 never delivers: after 10 of the library's 21 ms waits, a warning.
    ASSERT_TRUE(watch.read_until([](const std::string &out) {
        // Six lines are title, header and two channels on each of two boards. The first erase
        // clears the table for the message; the second belongs to the new drawing, which starts
        // right there with its title. Moving up again would overwrite the message or older text.
        return out.find("\r\x1b[6A\x1b[J\x1b[Jzelk watch") != std::string::npos;
    })) << "the table erased for the message, then drawn afresh without moving up";
    watch.interrupt();
    const tool_result result = watch.finish();
    // Standard error has a pipe of its own even when standard output is a terminal, so the message
    // is found here and not in the drawn text.
    EXPECT_EQ(result.err.rfind("zelk: warning: board 1 channel 1: no count for", 0), 0U)
        << result.err;
}

TEST_F(zelk_tool, watch_table_fits_a_small_terminal_by_dropping_columns_and_rows) {
    environment_changes environment = bus(TWO_BOARDS);
    environment.emplace_back("LC_ALL", "C");
    const tool_result result = watch_on_terminal(environment, 50, 6, {});
    EXPECT_EQ(result.exit_code, 0);
    const std::vector<std::string> table = last_table(result.out);
    // Six rows of terminal: title, header, two channels, the note, and the cursor's line.
    ASSERT_EQ(table.size(), 5U) << result.out;
    EXPECT_EQ(table[1].rfind("board  channel     count        rate  last counts", 0), 0U)
        << table[1];
    EXPECT_EQ(table[1].find("min"), std::string::npos) << "min and max make room";
    EXPECT_EQ(table[1].find("gate"), std::string::npos) << "so do readings/s and the gate";
    EXPECT_EQ(table[4], "... 6 more channels: a taller terminal shows them");
    for (const std::string &line : table) {
        EXPECT_LE(columns_of(line), 49U) << line;
        EXPECT_TRUE(std::all_of(line.begin(), line.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            << "ASCII when the locale is not UTF-8: " << line;
    }
    EXPECT_NE(table[2].find(":::"), std::string::npos) << "ASCII half height: " << table[2];
}

// A terminal that takes no escape sequences (TERM dumb, empty or unset) gets the lines a pipe gets,
// and not one escape byte; NO_COLOR asks for no colour, which the table has none of anyway.
TEST_F(zelk_tool, a_dumb_terminal_gets_plain_lines_without_an_escape_byte) {
    struct terminal_case {
        environment_changes term;
        bool live;
    };
    for (const terminal_case &wanted :
         {terminal_case{{{"TERM", "dumb"}}, false}, terminal_case{{{"TERM", ""}}, false},
          terminal_case{{{"TERM", UNSET_VARIABLE}}, false},
          terminal_case{{{"NO_COLOR", "1"}}, true}}) {
        SCOPED_TRACE(wanted.term[0].first + "=" + wanted.term[0].second);
        environment_changes environment = bus(TWO_BOARDS);
        environment.insert(environment.end(), wanted.term.begin(), wanted.term.end());
        running_tool watch({"watch", "--boards", "1", "--channels", "2"}, environment,
                           tool_output{true, 80, 24, ""});
        ASSERT_TRUE(watch.read_until([&wanted](const std::string &out) {
            return wanted.live ? out.find(" kHz") != std::string::npos : line_count(out) >= 3;
        }));
        watch.interrupt();
        const tool_result result = watch.finish();
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out.find('\x1b') != std::string::npos, wanted.live) << result.out;
        if (!wanted.live) {
            EXPECT_EQ(result.out.rfind("t=", 0), 0U) << result.out;
            EXPECT_NE(result.out.find(" board=1 channel=2 count=70 gate="), std::string::npos)
                << result.out;
        }
    }
}

TEST_F(zelk_tool, watch_table_on_a_terminal_of_three_rows_shows_its_title_alone) {
    // With three rows there is no room for header, channel, note and cursor line together, so the
    // table shrinks to its title instead of scrolling. The title itself is cut to 29 of the 30
    // columns.
    const tool_result result = watch_on_terminal(bus(TWO_BOARDS), 30, 3, {});
    EXPECT_EQ(result.exit_code, 0);
    const std::vector<std::string> table = last_table(result.out);
    ASSERT_EQ(table.size(), 1U) << result.out;
    EXPECT_EQ(table[0].rfind("zelk watch  ", 0), 0U) << table[0];
    EXPECT_LE(table[0].size(), 29U);
}

// The bus file's rate statement makes counts move: the live view's sparklines show it.
TEST_F(zelk_tool, a_rate_that_ramps_or_wanders_moves_the_counts_within_its_bounds) {
    const tool_result result =
        run_tool({"watch", "--csv", "--channels", "0,1", "--count", "40"},
                 bus("board 0xE000\n"
                     "rate 0 0 ramp 1000 9000 100   # 10 to 90 counts a 10 ms gate\n"
                     "rate 0 1 wander 2000 4000 50  # 20 to 40\n"));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<int> counts[2];
    for (const std::string &line : lines_of(result.out)) {
        int channel = -1;
        int count = -1;
        if (std::sscanf(line.c_str(), "%*[^,],%*[^,],0,%d,1,10,%d", &channel, &count) == 2) {
            counts[channel].push_back(count);
        }
    }
    const int bounds[2][2] = {{10, 90}, {20, 40}};
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        ASSERT_EQ(counts[channel].size(), 40U);
        const auto [lowest, highest] =
            std::minmax_element(counts[channel].begin(), counts[channel].end());
        EXPECT_GE(*lowest, bounds[channel][0]);
        EXPECT_LE(*highest, bounds[channel][1]);
        EXPECT_GE(*highest - *lowest, (bounds[channel][1] - bounds[channel][0]) / 4)
            << "the count moves";
    }
    // The ramp climbs for 100 ms and falls for 100 ms: about ten gates each way, so over 40
    // counts it turns a few times, where counts at random would turn at every other one.
    int turns = 0;
    int direction = 0;
    for (size_t n = 1; n < counts[0].size(); ++n) {
        const int step = counts[0][n] - counts[0][n - 1];
        const int now = step > 0 ? 1 : step < 0 ? -1 : direction;
        turns += direction != 0 && now != direction ? 1 : 0;
        direction = now;
    }
    EXPECT_LE(turns, 8) << "a ramp, not noise";
}

TEST_F(zelk_tool, a_rate_statement_that_does_not_hold_empties_the_bus_with_one_message) {
    struct bad_rate {
        const char *line;
        const char *message;
    };
    // The good board line comes first in each bus file, so it is the refused rate alone that
    // empties the bus. The rows cover swapped limits, an unknown movement, a period of zero, a
    // board and a channel that do not exist, and missing fields.
    for (const bad_rate &wanted : {
             bad_rate{"rate 0 0 ramp 9000 1000 100", "the lower rate 9000 is above the upper 1000"},
             bad_rate{"rate 0 0 jump 1000 9000 100", "a rate moves by \"ramp\" or \"wander\", "
                                                     "not \"jump\""},
             bad_rate{"rate 0 0 wander 1000 9000 0", "a period of 0 ms: the rate would jump"},
             bad_rate{"rate 2 0 ramp 1000 9000 100",
                      "board 2 does not exist (the bus has 1 boards)"},
             bad_rate{"rate 0 4 ramp 1000 9000 100", "channel 4 is above 3"},
             bad_rate{"rate 0 0 ramp 1000", "expected \"rate BOARD CHANNEL ramp|wander LOW HIGH "
                                            "PERIOD_MS\""},
         }) {
        SCOPED_TRACE(wanted.line);
        const tool_result result =
            run_tool({"boards"}, bus(std::string("board 0xE000\n") + wanted.line));
        // The same exit code as for any bus without boards: the tool does not go on with the board
        // from the line before.
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.err.find(":2: " + std::string(wanted.message)), std::string::npos)
            << result.err;
    }
}

} // namespace
