// SPDX-License-Identifier: MIT
// A program that forks without exec, over a PCI tree with two boards and libzelk.so built
// against the sysfs provider: the parent, a process forked from the test, loads the library
// (and with it opens both boards), forks a child that sleeps and never touches zelk, rediscovers,
// and forks a second child that uses zelk. The test watches from outside with the tool: who
// holds the boards while the parent lives, and after it has gone.
#include "conversation.h"
#include "doctor_report.h"
#include "forked_library.h"
#include "pci_tree.h"
#include "tool_process.h"

#include <gmock/gmock.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const char *const BOARDS[] = {"0000:03:00.0", "0000:04:00.0"};

std::string held_by(pid_t pid) {
    return "busy: held by process " + std::to_string(pid) + " (";
}

class fork_over_sysfs : public ::testing::Test {
protected:
    void SetUp() override {
        // The children outlive the parent; as the subreaper the test process reaps them.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        tree.add(counter_board(BOARDS[0], 0xE000));
        tree.add(counter_board(BOARDS[1], 0xD000));
    }

    void TearDown() override {
        parent_orders.hang_up();
        child_orders.hang_up();
        release.hang_up();
        reports.hang_up();
        while (waitpid(-1, nullptr, 0) > 0) {
        }
    }

    // The parent's part, in the process forked from the test.
    void be_the_parent() {
        parent_orders.listen_only();
        child_orders.listen_only();
        release.listen_only();
        reports.speak_only();
        zelk_functions zelk;
        std::string problem;
        if (!load_zelk(ZELK_LIBRARY_FILE, &zelk, &problem)) {
            reports.say("parent: " + problem);
            return;
        }
        reports.say("parent: loaded with " + std::to_string(boards_in_table(zelk)) + " boards");
        const pid_t sleeper = fork();
        if (sleeper == 0) {
            parent_orders.hang_up();
            child_orders.hang_up();
            release.wait_for_the_end();
            _exit(0);
        }
        reports.say("parent: rediscovers " + std::to_string(zelk.available_boards()) + " boards");
        const pid_t user = fork();
        if (user == 0) {
            parent_orders.hang_up();
            release.hang_up();
            be_the_child_that_uses_zelk(zelk);
            _exit(0);
        }
        reports.say("parent: children " + std::to_string(sleeper) + " " + std::to_string(user));
        (void)parent_orders.hear(); // an order to go, or the test's end
    }

    void be_the_child_that_uses_zelk(const zelk_functions &zelk) {
        if (child_orders.hear() != "look") {
            return;
        }
        reports.say("child: " + std::to_string(boards_in_table(zelk)) + " boards in its table");
        reports.say("child: discovers " + std::to_string(zelk.available_boards()) + " boards");
        if (child_orders.hear() != "discover again") {
            return;
        }
        reports.say("child: discovers " + std::to_string(zelk.available_boards()) + " boards");
        child_orders.wait_for_the_end();
    }

    pci_tree tree;
    channel parent_orders;
    channel child_orders;
    channel release; // the sleeping child wakes when the test hangs up
    channel reports;
};

TEST_F(fork_over_sysfs, a_child_never_holds_a_board_it_did_not_open) {
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        be_the_parent();
        _exit(0);
    }
    parent_orders.speak_only();
    child_orders.speak_only();
    reports.listen_only();

    EXPECT_EQ(reports.hear(), "parent: loaded with 2 boards");
    EXPECT_EQ(reports.hear(), "parent: rediscovers 2 boards") << "beside a child that slept";
    pid_t sleeper = 0;
    pid_t user = 0;
    std::istringstream children(reports.hear());
    std::string said;
    children >> said >> said >> sleeper >> user;
    ASSERT_GT(sleeper, 0);
    ASSERT_GT(user, 0);

    child_orders.say("look");
    EXPECT_EQ(reports.hear(), "child: 0 boards in its table") << "a clean, empty table";
    EXPECT_EQ(reports.hear(), "child: discovers 0 boards") << "the parent holds both";

    const std::string while_the_parent_lives = run_tool({"doctor"}).out;
    for (const char *board : BOARDS) {
        EXPECT_THAT(device_lines(while_the_parent_lives, board), HasSubstr(held_by(parent)))
            << while_the_parent_lives;
    }

    parent_orders.say("exit");
    int status = -1;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Both children live on, and hold nothing: a new process finds every board.
    const tool_result boards = run_tool({"boards"});
    EXPECT_EQ(boards.exit_code, 0) << boards.out << boards.err;
    EXPECT_THAT(boards.out, HasSubstr("\n2 boards\n"));
    const std::string after_the_parent = run_tool({"doctor"}).out;
    EXPECT_THAT(after_the_parent, Not(HasSubstr("busy")));
    EXPECT_THAT(after_the_parent, HasSubstr("The library finds 2 boards.\n"));

    child_orders.say("discover again");
    EXPECT_EQ(reports.hear(), "child: discovers 2 boards");
    const std::string while_the_child_holds = run_tool({"doctor"}).out;
    for (const char *board : BOARDS) {
        EXPECT_THAT(device_lines(while_the_child_holds, board), HasSubstr(held_by(user)))
            << while_the_child_holds;
    }
}

} // namespace
