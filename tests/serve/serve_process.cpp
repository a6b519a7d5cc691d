// SPDX-License-Identifier: MIT
#include "serve_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using steady = std::chrono::steady_clock;

std::vector<std::string> child_environment(const environment_changes &changes) {
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "ZELK_SIM_", 9) != 0) {
            entries.emplace_back(*entry);
        }
    }
    for (const auto &[name, value] : changes) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> result;
    for (std::string &text : strings) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

int remaining_ms(steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// The port of "... at http://127.0.0.1:PORT/ ...", 0 while the line has not come.
uint16_t served_port(const std::string &errors) {
    const size_t line = errors.find("zelk: serving ");
    const size_t url = errors.find(" at http://", line == std::string::npos ? 0 : line);
    if (line == std::string::npos || url == std::string::npos) {
        return 0;
    }
    const size_t slash = errors.find('/', url + 11);
    const size_t colon = errors.rfind(':', slash);
    if (slash == std::string::npos || colon == std::string::npos || colon < url + 11) {
        return 0;
    }
    return static_cast<uint16_t>(std::strtoul(errors.c_str() + colon + 1, nullptr, 10));
}

} // namespace

serve_process::serve_process(const std::string &tool, const std::vector<std::string> &arguments,
                             const environment_changes &environment, int limit_ms) {
    int pipe_ends[2] = {-1, -1};
    if (pipe(pipe_ends) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<std::string> words{tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> entries = child_environment(environment);
    std::vector<char *> argv = pointers(words);
    std::vector<char *> envp = pointers(entries);
    const int spawned =
        posix_spawn(&pid_, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    errors_pipe_ = pipe_ends[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("posix_spawn " + tool + ": " + std::strerror(spawned));
    }
    const steady::time_point deadline = steady::now() + std::chrono::milliseconds(limit_ms);
    while ((port_ = served_port(errors_)) == 0 && read_errors(remaining_ms(deadline))) {
    }
}

serve_process::~serve_process() {
    if (pid_ > 0 && !exit_code_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (errors_pipe_ >= 0) {
        close(errors_pipe_);
    }
}

void serve_process::send_signal(int number) const {
    kill(pid_, number);
}

bool serve_process::read_errors(int limit_ms) {
    pollfd watched{errors_pipe_, POLLIN, 0};
    const int ready = poll(&watched, 1, limit_ms);
    if (ready < 0 && errno == EINTR) {
        return true;
    }
    if (ready <= 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t got = read(errors_pipe_, buffer, sizeof buffer);
    if (got <= 0) {
        errors_ended_ = got == 0;
        return got < 0 && errno == EINTR;
    }
    errors_.append(buffer, static_cast<size_t>(got));
    return true;
}

std::optional<int> serve_process::end_within(int limit_ms) {
    if (exit_code_) {
        return exit_code_;
    }
    const steady::time_point deadline = steady::now() + std::chrono::milliseconds(limit_ms);
    while (read_errors(remaining_ms(deadline))) {
    }
    int status = 0;
    // Standard error ends with the process (it closes the descriptor only by ending).
    const pid_t ended = waitpid(pid_, &status, errors_ended_ ? 0 : WNOHANG);
    if (ended != pid_) {
        return std::nullopt;
    }
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_code_;
}
