/* SPDX-License-Identifier: MIT */
// Running the zelk tool as a child process in a test: its arguments, its environment (every
// ZELK_SIM_ variable of the test's own, TERM and NO_COLOR removed first; a tool on a terminal
// gets TERM=xterm unless the test names TERM), and what it printed and answered.
#ifndef ZELK_TESTS_TOOL_PROCESS_H
#define ZELK_TESTS_TOOL_PROCESS_H

#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// NAME=VALUE pairs; a pair whose value is UNSET_VARIABLE leaves NAME out of the environment.
using environment_changes = std::vector<std::pair<std::string, std::string>>;
constexpr const char *UNSET_VARIABLE = "\x7f(unset)";

struct tool_result {
    int exit_code = -1; // -1: ended by a signal
    std::string out;
    std::string err;
};

// Runs the tool to its end.
tool_result run_tool(const std::vector<std::string> &arguments,
                     const environment_changes &environment = {});

// Where the tool's standard output goes: a pipe the test reads, a terminal of the given size
// (a pseudo-terminal) the test reads, or a file (such as /dev/full) the tool writes alone.
struct tool_output {
    bool terminal = false;
    unsigned short columns = 80;
    unsigned short rows = 24;
    std::string file; // when set, output goes there and the test reads none of it
};

tool_result run_tool(const std::vector<std::string> &arguments,
                     const environment_changes &environment, const tool_output &output);

// A tool still running, its standard output read as it comes: through a pipe, or through a
// terminal (a pseudo-terminal) when `on_terminal`.
class running_tool {
public:
    running_tool(const std::vector<std::string> &arguments, const environment_changes &environment,
                 bool on_terminal);
    running_tool(const std::vector<std::string> &arguments, const environment_changes &environment,
                 const tool_output &output);
    running_tool(const running_tool &) = delete;
    running_tool &operator=(const running_tool &) = delete;
    ~running_tool();

    // Reads standard output until `done` holds for what was read so far; false if the output
    // ended first.
    bool read_until(const std::function<bool(const std::string &)> &done);
    void interrupt() const; // as Ctrl-C does
    void close_output();    // as a reader that has read enough does
    // Reads the rest of the output and waits for the end; answers the result.
    tool_result finish();

private:
    bool read_some();

    pid_t pid_ = -1;
    int output_ = -1;
    int errors_ = -1;
    tool_result result_;
};

#endif
