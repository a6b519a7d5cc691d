// SPDX-License-Identifier: MIT
// Programs started with standard input, output or error closed, over a PCI tree with two
// boards: the tool (built against the sysfs provider) under `>&- 2>&-` and `<&- >&- 2>&-`, and
// a C program that closes all three itself before it loads libzelk and then prints. What any of
// them prints must go nowhere: every board's resource2, its I/O window, is byte for byte what it
// was before.
#include "pci_tree.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace {

const char *const BOARDS[] = {"0000:03:00.0", "0000:04:00.0"};

struct closed_streams_case {
    std::vector<std::string> command;
    std::vector<int> closed; // closed by the starter, as a shell's `>&-` does
    int exit_code;
};

// Runs `command` with the descriptors in `closed` closed; its exit code, or -1.
int exit_code_of(const std::vector<std::string> &command, const std::vector<int> &closed) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int descriptor : closed) {
        posix_spawn_file_actions_addclose(&actions, descriptor);
    }
    std::vector<std::string> words = command;
    std::vector<char *> arguments;
    for (std::string &word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    pid_t child = -1;
    const int failed =
        posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string described(const closed_streams_case &entry) {
    std::string text;
    for (const std::string &word : entry.command) {
        text += word + " ";
    }
    for (const int descriptor : entry.closed) {
        text += std::to_string(descriptor) + ">&- ";
    }
    return text;
}

TEST(closed_standard_streams, leave_every_board_file_as_it_was) {
    pci_tree tree;
    for (const char *board : BOARDS) {
        tree.add(counter_board(board, board == BOARDS[0] ? 0xE000 : 0xD000));
    }
    const closed_streams_case cases[] = {
        {{ZELK_TOOL_FILE, "boards"}, {1, 2}, 0},
        {{ZELK_TOOL_FILE, "boards"}, {0, 1, 2}, 0},
        {{ZELK_TOOL_FILE, "doctor"}, {1, 2}, 0},
        {{ZELK_TOOL_FILE, "doctor"}, {0, 1, 2}, 0},
        // It closes its streams itself, before the library is loaded; it answers the boards it
        // found.
        {{CLOSED_STREAMS_PROGRAM, ZELK_LIBRARY_FILE}, {}, 2},
    };
    std::map<std::string, std::vector<uint8_t>> before;
    for (const char *board : BOARDS) {
        before[board] = tree.window(board);
        ASSERT_EQ(before[board].size(), 16U);
    }
    for (const closed_streams_case &entry : cases) {
        SCOPED_TRACE(described(entry));
        EXPECT_EQ(exit_code_of(entry.command, entry.closed), entry.exit_code);
        for (const char *board : BOARDS) {
            EXPECT_EQ(tree.window(board), before[board]) << board << "'s resource2";
        }
    }
}

} // namespace
