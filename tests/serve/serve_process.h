/* SPDX-License-Identifier: MIT */
// zelk serve as a child process in a test: started with its arguments and an environment of the
// test's choosing (every ZELK_SIM_ variable of the test's own removed first), its port read from
// the line it writes when it serves, its end awaited with a limit.
#ifndef ZELK_TESTS_SERVE_PROCESS_H
#define ZELK_TESTS_SERVE_PROCESS_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using environment_changes = std::vector<std::pair<std::string, std::string>>;

class serve_process {
public:
    // Runs the tool at `tool` with `arguments` (after the program's name) and waits, at most
    // `limit_ms`, for its "serving ... at http://HOST:PORT/" line.
    serve_process(const std::string &tool, const std::vector<std::string> &arguments,
                  const environment_changes &environment, int limit_ms = 20'000);
    ~serve_process(); // a process still running is killed
    serve_process(const serve_process &) = delete;
    serve_process &operator=(const serve_process &) = delete;

    bool serving() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }

    void send_signal(int number) const;
    // Waits at most `limit_ms` for the process to end: its exit code (-1: ended by a signal), or
    // nothing while it still runs. Its end is seen as the end of its standard error.
    std::optional<int> end_within(int limit_ms);
    // What it wrote to standard error so far.
    const std::string &errors() const { return errors_; }

private:
    // Reads standard error for at most `limit_ms`; false at its end or at the limit.
    bool read_errors(int limit_ms);

    pid_t pid_ = -1;
    int errors_pipe_ = -1;
    std::string errors_;
    bool errors_ended_ = false;
    uint16_t port_ = 0;
    std::optional<int> exit_code_;
};

#endif
