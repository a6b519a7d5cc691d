// SPDX-License-Identifier: MIT
// The simulator's configuration comes from outside: a file named by a variable. Whatever stands
// at that path (a FIFO, a device, a folder, a huge or secret file) the load returns at once with
// one message that shows little of the file, and a privileged program ignores the variables.
#include "environment.h"
#include "served_bus_fixture.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Points ZELK_SIM_CONFIG at awkward paths and checks what the simulator says and builds. Most
// tests go through reload_from, which sets the variable, reloads the bus inside this process,
// expects it empty and hands back standard error for an exact comparison. The setuid test cannot
// work in process, so it copies a probe program into the temporary folder and runs it in a forked
// child under another user. The base fixture is set up before the folder exists and torn down
// after it is gone.
class untrusted_configuration : public served_bus_test {
protected:
    void SetUp() override {
        served_bus_test::SetUp();
        std::string pattern = (fs::temp_directory_path() / "zelk-sim-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the pattern must be writable, and folder_
        // takes it only once the folder exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }

    void TearDown() override {
        unset_environment("ZELK_SIM_CONFIG");
        fs::remove_all(folder_);
        served_bus_test::TearDown();
    }

    // Loads the bus from `path`; answers what went to standard error.
    static std::string reload_from(const std::string &path) {
        set_environment("ZELK_SIM_CONFIG", path.c_str());
        ::testing::internal::CaptureStderr();
        // A refused file is not fatal: the reload still returns, with 0, and leaves a bus without
        // devices.
        EXPECT_EQ(zelk_sim_reload_environment(), 0);
        EXPECT_EQ(device_count(), 0U);
        return ::testing::internal::GetCapturedStderr();
    }

    std::string folder_;
};

TEST_F(untrusted_configuration, what_is_not_a_small_regular_file_is_refused_at_once) {
    const std::string fifo = folder_ + "/fifo.conf";
    // Nobody ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = folder_ + "/large.conf";
    // The stream exists only to create the file, and the comma then yields the path to resize. The
    // size is one byte over the limit of 1048576.
    fs::resize_file((std::ofstream(large), large), 1024 * 1024 + 1);
    const struct {
        std::string path;
        const char *why;
    } cases[] = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {folder_, "a folder, not a file"},
        {large, "larger than 1048576 bytes"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.path);
        EXPECT_EQ(reload_from(entry.path), "zelk simulator: ZELK_SIM_CONFIG: cannot read \"" +
                                               entry.path + "\": " + entry.why +
                                               "; the simulated bus is empty\n");
    }
}

TEST_F(untrusted_configuration, a_message_shows_at_most_40_characters_of_the_file_escaped) {
    const std::string secret = folder_ + "/shadow";
    std::ofstream(secret)
        << "root:$y$j9T$abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL:19000:0:99999:7:::\n";
    const std::string printed = reload_from(secret);
    EXPECT_EQ(printed, "zelk simulator: " + secret +
                           ":1: unknown statement \"root:$y$j9T$abcdefghijklmnopqrstuvwxyzAB...\" "
                           "(expected boards, board, bridge, device, fault or rate); the simulated "
                           "bus is empty\n");

    std::ofstream(secret, std::ios::binary) << std::string("\x7F"
                                                           "ELF\x02\x01\x1B[2J",
                                                           10);
    EXPECT_THAT(reload_from(secret), HasSubstr("unknown statement \"\\x7FELF\\x02\\x01\\x1B[2J\""));
}

// A setuid program built on the simulator, run by someone else, must not read the file that
// person names: the variables are as good as unset, and the default bus is built.
TEST_F(untrusted_configuration, a_setuid_program_ignores_the_variables) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a setuid-root program needs root";
    }
    struct statvfs mount {};
    ASSERT_EQ(statvfs(folder_.c_str(), &mount), 0);
    // Such a mount ignores the setuid bit, so the probe would run unprivileged and the test would
    // prove nothing.
    if ((mount.f_flag & ST_NOSUID) != 0) {
        GTEST_SKIP() << folder_ << " is on a nosuid mount";
    }
    const std::string secret = folder_ + "/secret";
    std::ofstream(secret) << "root:the-first-line-of-a-secret\n";
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    // mkdtemp makes the folder private to its owner; the other user needs to pass through it to
    // run the probe, while the secret itself stays at 0600.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    const std::string probe = folder_ + "/simulator_probe";
    fs::copy_file(ZELK_SIMULATOR_PROBE, probe);

    // Runs the probe with the given mode as user 65534 and returns its standard output and error
    // together.
    const auto run_as_nobody = [&](mode_t mode) {
        EXPECT_EQ(chmod(probe.c_str(), mode), 0);
        int output[2];
        EXPECT_EQ(pipe(output), 0);
        const pid_t child = fork();
        if (child == 0) {
            (void)dup2(output[1], STDOUT_FILENO);
            (void)dup2(output[1], STDERR_FILENO);
            // The group goes first, because after setuid the child no longer has the right to
            // change it.
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(99);
            }
            (void)setenv("ZELK_SIM_CONFIG", secret.c_str(), 1);
            execl(probe.c_str(), probe.c_str(), static_cast<char *>(nullptr));
            // Reached only if execl fails. _exit leaves without running the exit handlers
            // inherited from the test process.
            _exit(98);
        }
        (void)close(output[1]);
        // The parent's write end is closed by now; while it stayed open the loop below would never
        // see end of file.
        std::string seen;
        char buffer[256];
        for (ssize_t got = 0; (got = read(output[0], buffer, sizeof buffer)) > 0;) {
            seen.append(buffer, static_cast<size_t>(got));
        }
        (void)close(output[0]);
        int status = 0;
        (void)waitpid(child, &status, 0);
        return seen;
    };
    // The control run: without the setuid bit the probe does follow the variable and is stopped by
    // the file's mode, which proves the variable reaches it.
    EXPECT_THAT(run_as_nobody(0755), HasSubstr("Permission denied")) << "an ordinary program tries";
    // With the setuid bit the probe has root's rights and could open the file, so the default two
    // boards show that it did not use the variable.
    const std::string privileged = run_as_nobody(04755);
    EXPECT_EQ(privileged, "2 boards; accepted\n");
    EXPECT_THAT(privileged, Not(HasSubstr("secret")));
}

} // namespace
