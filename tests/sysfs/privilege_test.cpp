// SPDX-License-Identifier: MIT
// A privileged process must not let its environment choose which files it treats as PCI
// devices: run as a setuid program, the backend ignores ZELK_SYSFS_ROOT.
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string run(const std::string &command) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "popen failed";
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    pclose(pipe);
    return output;
}

class setuid_program : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "making a setuid-root program needs root";
        }
        std::string pattern = (fs::temp_directory_path() / "zelk-setuid-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        struct statvfs mount {};
        ASSERT_EQ(statvfs(folder_.c_str(), &mount), 0);
        if ((mount.f_flag & ST_NOSUID) != 0) {
            GTEST_SKIP() << folder_ << " is on a nosuid mount";
        }
        ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
        probe_ = folder_ + "/root_probe";
        fs::copy_file(ZELK_ROOT_PROBE, probe_);
        ASSERT_EQ(chown(probe_.c_str(), 0, 0), 0);
    }

    void TearDown() override {
        if (!folder_.empty()) {
            fs::remove_all(folder_);
        }
    }

    // The probe's answer when a user without privileges runs it with ZELK_SYSFS_ROOT set.
    std::string probe_as_user(mode_t mode) const {
        EXPECT_EQ(chmod(probe_.c_str(), mode), 0);
        const std::string command = "ZELK_SYSFS_ROOT=/tmp/chosen-by-the-caller " + probe_;
        return run_unprivileged([&command] { return run(command); });
    }

    std::string folder_;
    std::string probe_;
};

TEST_F(setuid_program, ignores_the_root_variable_that_an_ordinary_program_uses) {
    EXPECT_EQ(probe_as_user(0755), "/tmp/chosen-by-the-caller used\n");
    EXPECT_EQ(probe_as_user(04755), "/sys/bus/pci/devices ignored\n");
}

} // namespace
