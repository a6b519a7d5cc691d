// SPDX-License-Identifier: MIT
#include "tool_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Starts the tool with posix_spawn and collects what it prints. The constructor gives the child
// the write ends and keeps the read ends; read_some is where both streams are read into result_,
// and read_until and finish loop over it. Then finish waits for the child and fills in the exit
// code. A descriptor of -1 means closed or not read, and a pid_ of -1 means there is no child left
// to wait for.
extern char **environ;

namespace {

bool named(const environment_changes &changes, const std::string &name) {
    for (const auto &change : changes) {
        if (change.first == name) {
            return true;
        }
    }
    return false;
}

// The test's environment without what decides the bus or the look of the output, then the
// test's changes; a tool on a terminal gets a TERM that takes escape sequences unless the test
// names one.
std::vector<std::string> child_environment(const environment_changes &changes, bool terminal) {
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "ZELK_SIM_", 9) != 0 && std::strncmp(*entry, "TERM=", 5) != 0 &&
            std::strncmp(*entry, "NO_COLOR=", 9) != 0) {
            entries.emplace_back(*entry);
        }
    }
    if (terminal && !named(changes, "TERM")) {
        entries.emplace_back("TERM=xterm");
    }
    for (const auto &[name, value] : changes) {
        if (value != UNSET_VARIABLE) {
            entries.push_back(name + "=" + value);
        }
    }
    return entries;
}

// The pointers lead into the strings themselves, so the vector has to stay alive and unchanged
// until the spawn is done.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> result;
    for (std::string &text : strings) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// Serves two conventions: pipe and openpty answer -1 and set errno, while the posix_spawn
// functions return the error number itself.
void check(int result, const char *what) {
    if (result != 0) {
        throw std::runtime_error(std::string(what) + ": " +
                                 std::strerror(result == -1 ? errno : result));
    }
}

// Appends what `fd` has to `text`; false once it is at its end (for a terminal: once the
// child has closed its side).
bool drain(int fd, std::string &text) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        text.append(buffer, static_cast<size_t>(got));
        return true;
    }
    // An interrupted read counts as "not at the end". Any other failure ends the stream, as EIO
    // does on Linux when a terminal's other side has closed.
    return got < 0 && errno == EINTR;
}

} // namespace

running_tool::running_tool(const std::vector<std::string> &arguments,
                           const environment_changes &environment, bool on_terminal)
    : running_tool(arguments, environment, tool_output{on_terminal, 80, 24, ""}) {}

running_tool::running_tool(const std::vector<std::string> &arguments,
                           const environment_changes &environment, const tool_output &output) {
    int output_pair[2] = {-1, -1};
    int error_pair[2] = {-1, -1};
    if (!output.file.empty()) {
        output_pair[1] = open(output.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        check(output_pair[1] < 0 ? -1 : 0, "open");
    } else if (output.terminal) {
        winsize size{};
        size.ws_col = output.columns;
        size.ws_row = output.rows;
        check(openpty(&output_pair[0], &output_pair[1], nullptr, nullptr, &size), "openpty");
    } else {
        check(pipe(output_pair), "pipe");
    }
    check(pipe(error_pair), "pipe");

    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "file actions");
    check(posix_spawn_file_actions_adddup2(&actions, output_pair[1], STDOUT_FILENO), "dup2");
    check(posix_spawn_file_actions_adddup2(&actions, error_pair[1], STDERR_FILENO), "dup2");
    for (const int fd : {output_pair[0], output_pair[1], error_pair[0], error_pair[1]}) {
        if (fd >= 0) {
            check(posix_spawn_file_actions_addclose(&actions, fd), "close");
        }
    }
    std::vector<std::string> argv_strings{ZELK_TOOL_FILE};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_strings = child_environment(environment, output.terminal);
    std::vector<char *> argv = pointers(argv_strings);
    std::vector<char *> envp = pointers(env_strings);
    const int spawned =
        posix_spawn(&pid_, ZELK_TOOL_FILE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output_pair[1]);
    close(error_pair[1]);
    output_ = output_pair[0];
    errors_ = error_pair[0];
    check(spawned, "posix_spawn");
}

running_tool::~running_tool() {
    if (pid_ > 0) {
        // Reached when a test leaves early, such as at a failed ASSERT. The kill comes first
        // because a watch without a limit would keep finish waiting.
        kill(pid_, SIGKILL);
        (void)finish();
    }
}

// Waits for either stream and takes what it has; false once both have ended.
bool running_tool::read_some() {
    std::vector<pollfd> streams;
    for (const int fd : {output_, errors_}) {
        if (fd >= 0) {
            streams.push_back({fd, POLLIN, 0});
        }
    }
    if (streams.empty()) {
        return false;
    }
    // Both streams are waited for together, so the child cannot block on a full error pipe while
    // the test waits for its output.
    if (poll(streams.data(), streams.size(), -1) < 0) {
        return errno == EINTR;
    }
    for (const pollfd &stream : streams) {
        if (stream.revents == 0) {
            continue;
        }
        const bool is_output = stream.fd == output_;
        // A reference to the member, so that setting it to -1 below takes the stream out of the
        // next poll.
        int &fd = is_output ? output_ : errors_;
        if (!drain(fd, is_output ? result_.out : result_.err)) {
            close(fd);
            fd = -1;
        }
    }
    return output_ >= 0 || errors_ >= 0;
}

bool running_tool::read_until(const std::function<bool(const std::string &)> &done) {
    while (!done(result_.out)) {
        if (output_ < 0 || !read_some()) {
            return done(result_.out);
        }
    }
    return true;
}

void running_tool::close_output() {
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
}

void running_tool::interrupt() const {
    kill(pid_, SIGINT);
}

tool_result running_tool::finish() {
    while (read_some()) {
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result_;
}

tool_result run_tool(const std::vector<std::string> &arguments,
                     const environment_changes &environment) {
    running_tool tool(arguments, environment, false);
    return tool.finish();
}

tool_result run_tool(const std::vector<std::string> &arguments,
                     const environment_changes &environment, const tool_output &output) {
    running_tool tool(arguments, environment, output);
    return tool.finish();
}
