// SPDX-License-Identifier: MIT
// The bus libPlxApi builds from the environment: ZELK_SIM_BOARDS, ZELK_SIM_CONFIG, and the one
// message a bad setting gives.
#include "environment.h"
#include "served_bus_fixture.h"
#include "simulator/simulator_limits.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>

namespace {

// Environment variables belong to the whole process, so each test sets what it needs, reloads, and
// has both variables removed afterwards.
class environment_configuration : public served_bus_test {
protected:
    // Variables and file go first and the base class resets the bus last, so nothing set here is
    // left for the next test in the same process. The result of the removal is ignored, since
    // several tests write no file.
    void TearDown() override {
        unset_environment("ZELK_SIM_BOARDS");
        unset_environment("ZELK_SIM_CONFIG");
        std::remove(config_path.c_str());
        served_bus_test::TearDown();
    }

    // Reloads the environment; answers what went to standard error.
    static std::string reload(int32_t expected_result) {
        ::testing::internal::CaptureStderr();
        // A plain EXPECT is needed here: an ASSERT would return early, which a function with a
        // result cannot do, and would leave standard error captured.
        EXPECT_EQ(zelk_sim_reload_environment(), expected_result);
        return ::testing::internal::GetCapturedStderr();
    }

    void write_config(const std::string &text) const {
        // Binary mode keeps line ends as written on every platform. The file is closed when the
        // function returns, so a reload after it sees the full text.
        std::ofstream file(config_path, std::ios::binary);
        file << text;
    }

    // One file per test and run: CTest runs the tests in parallel processes, and other
    // checkouts on the machine may run the same tests at the same time.
    std::string config_path = ::testing::TempDir() + "zelk_sim_" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                              "_" + std::to_string(std::random_device{}()) + ".conf";
};

TEST_F(environment_configuration, nothing_set_or_empty_gives_the_default_bus) {
    unset_environment("ZELK_SIM_BOARDS");
    set_environment("ZELK_SIM_CONFIG", "");
    // Five boards are loaded first, so finding 2 afterwards shows that the reload built the bus
    // anew.
    ASSERT_EQ(zelk_sim_load_config("boards 5", nullptr, 0), 1);
    EXPECT_EQ(reload(1), "");
    EXPECT_EQ(zelk_sim_board_count(), 2);
    EXPECT_EQ(device_count(), 4U);
}

TEST_F(environment_configuration, board_count_sets_the_default_bus) {
    for (const int32_t boards : {0, 3, ZELK_SIM_MAX_BOARDS}) {
        set_environment("ZELK_SIM_BOARDS", std::to_string(boards).c_str());
        EXPECT_EQ(reload(1), "");
        EXPECT_EQ(zelk_sim_board_count(), boards);
        EXPECT_EQ(device_count(), static_cast<uint32_t>(boards + 2));
    }
}

TEST_F(environment_configuration, bad_board_count_gives_one_message_and_an_empty_bus) {
    const std::string above = std::to_string(ZELK_SIM_MAX_BOARDS + 1);
    for (const char *text :
         {above.c_str(), "-1", "abc", "3x", " 3", "+2", "99999999999999999999"}) {
        set_environment("ZELK_SIM_BOARDS", text);
        const std::string printed = reload(0);
        EXPECT_EQ(printed, std::string("zelk simulator: ZELK_SIM_BOARDS is \"") + text +
                               "\", not a number of boards from 0 to " +
                               std::to_string(ZELK_SIM_MAX_BOARDS) +
                               "; the simulated bus is empty\n");
        EXPECT_EQ(device_count(), 0U) << text;
    }
}

TEST_F(environment_configuration, config_file_builds_the_bus_or_names_file_and_line) {
    write_config("board 0x300 5 6 7 8\n");
    set_environment("ZELK_SIM_CONFIG", config_path.c_str());
    EXPECT_EQ(reload(1), "");
    EXPECT_EQ(zelk_sim_board_count(), 1);
    EXPECT_EQ(zelk_sim_channel(0, 2, ZELK_SIM_CHANNEL_RATE), 7U);

    write_config("board 0x300\nboard 0x300\n");
    EXPECT_EQ(reload(0), "zelk simulator: " + config_path +
                             ":2: the I/O window at 0x300 overlaps another device's window; the "
                             "simulated bus is empty\n");
    EXPECT_EQ(device_count(), 0U);
    // The stored error is the same message without the program's prefix and without the closing
    // words about the empty bus.
    EXPECT_EQ(std::string(zelk_sim_config_error()),
              config_path + ":2: the I/O window at 0x300 overlaps another device's window");

    write_config("board 0x300\nfault open 3\n");
    EXPECT_EQ(reload(0).rfind("zelk simulator: " + config_path + ":2: device index 3", 0), 0U);

    // The variable still names the file after it is gone. A file that cannot be read is an error
    // and does not fall back to the default bus.
    std::remove(config_path.c_str());
    const std::string missing = reload(0);
    EXPECT_EQ(
        missing.rfind("zelk simulator: ZELK_SIM_CONFIG: cannot read \"" + config_path + "\"", 0),
        0U)
        << missing;
    EXPECT_EQ(device_count(), 0U);
}

TEST_F(environment_configuration, both_variables_set_is_refused) {
    write_config("board 0x300\n");
    set_environment("ZELK_SIM_CONFIG", config_path.c_str());
    // Each setting would be accepted alone, so the refusal comes from the pair. Neither variable
    // takes precedence over the other.
    set_environment("ZELK_SIM_BOARDS", "2");
    EXPECT_EQ(reload(0), "zelk simulator: ZELK_SIM_BOARDS and ZELK_SIM_CONFIG are both set; set "
                         "only one; the simulated bus is empty\n");
    EXPECT_EQ(device_count(), 0U);
}

} // namespace
