// SPDX-License-Identifier: MIT
// A program that forks without exec, over the simulator: the parent, a process forked from the
// test, loads libzelk.so (the simulator's two default boards), forks, and rediscovers. Simulated
// boards are no files a child could hold, so what applies here is the table: the child's starts
// empty, its copies of the parent's handles are never closed (a vendor SDK could close the
// parent's device with them), and the parent's own table is untouched by the child.
#include "conversation.h"
#include "forked_library.h"
#include "simulator/sim_control.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using counter_function = decltype(&zelk_sim_counter);

// The simulator's own count of handles open and of failed closes, from the copy of the
// simulator the library loaded.
std::string handles(counter_function counter) {
    return std::to_string(counter(ZELK_SIM_OPEN_HANDLES)) + " handles open, " +
           std::to_string(counter(ZELK_SIM_FAILED_CLOSES)) + " failed closes";
}

void be_the_parent(channel &reports) {
    zelk_functions zelk;
    std::string problem;
    if (!load_zelk(ZELK_LIBRARY_FILE, &zelk, &problem)) {
        reports.say("parent: " + problem);
        return;
    }
    void *simulator = dlopen("libPlxApi.so.1", RTLD_NOW | RTLD_NOLOAD);
    const auto counter =
        simulator == nullptr
            ? nullptr
            : reinterpret_cast<counter_function>(dlsym(simulator, "zelk_sim_counter"));
    if (counter == nullptr) {
        reports.say("parent: no simulator under the library");
        return;
    }
    reports.say("parent: loaded with " + std::to_string(boards_in_table(zelk)) + " boards, " +
                handles(counter));
    const pid_t child = fork();
    if (child == 0) {
        reports.say("child: " + std::to_string(boards_in_table(zelk)) + " boards in its table, " +
                    handles(counter));
        const int32_t found = zelk.available_boards();
        reports.say("child: discovers " + std::to_string(found) + " boards, " + handles(counter));
        _exit(0);
    }
    int status = -1;
    (void)waitpid(child, &status, 0);
    reports.say("parent: " + std::to_string(boards_in_table(zelk)) + " boards in its table");
    const int32_t found = zelk.available_boards();
    reports.say("parent: rediscovers " + std::to_string(found) + " boards, " + handles(counter));
}

TEST(fork_over_simulator, the_child_starts_from_an_empty_table_and_closes_none_of_the_parents) {
    channel reports;
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        reports.speak_only();
        unsetenv("ZELK_SIM_BOARDS");
        unsetenv("ZELK_SIM_CONFIG");
        be_the_parent(reports);
        _exit(0);
    }
    reports.listen_only();
    EXPECT_EQ(reports.hear(), "parent: loaded with 2 boards, 2 handles open, 0 failed closes");
    EXPECT_EQ(reports.hear(), "child: 0 boards in its table, 2 handles open, 0 failed closes");
    // The child's discovery opens the boards again beside the parent's copies, which it leaves.
    EXPECT_EQ(reports.hear(), "child: discovers 2 boards, 4 handles open, 0 failed closes");
    EXPECT_EQ(reports.hear(), "parent: 2 boards in its table");
    EXPECT_EQ(reports.hear(), "parent: rediscovers 2 boards, 2 handles open, 0 failed closes");
    int status = -1;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
