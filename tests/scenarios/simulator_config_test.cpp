// The bus from a configuration text and from the environment.
#include "environment.h"
#include "simulator_fixture.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>

namespace {

using bus_configuration = simulator_test;

std::string load(const char *text) {
    char message[200] = "unchanged";
    const int32_t accepted = zelk_sim_load_config(text, message, sizeof message);
    EXPECT_EQ(accepted == 1, std::string(message).empty()) << message;
    return message;
}

TEST_F(bus_configuration, text_builds_the_bus_it_describes) {
    const std::string message = load("# two boards and company\n"
                                     "board 0x300 1 2 3 4   # rates\n"
                                     "\n"
                                     "board 784\n"
                                     "bridge 0x1111 0x400\n"
                                     "bridge 0x2222\n"
                                     "device 0x1AF4 0x1000\n"
                                     "fault open 0\n");
    ASSERT_EQ(message, "");
    ASSERT_EQ(zelk_sim_board_count(), 2);
    ASSERT_EQ(zelk_sim_device_count(), 5);
    // Listed as written; the board listed last is board 0, as a downward walk finds it.
    EXPECT_EQ(zelk_sim_board_index(1), 0);
    EXPECT_EQ(zelk_sim_board_index(0), 1);
    EXPECT_EQ(zelk_sim_board_io_base(0), 0x310);
    EXPECT_EQ(zelk_sim_board_io_base(1), 0x300);
    EXPECT_EQ(zelk_sim_rate(1, 3), 4U);
    EXPECT_EQ(zelk_sim_rate(0, 1), 20000U) << "a board without rates gets its default rates";
    EXPECT_EQ(config_register(zelk_sim_board_index(0), 0x18), 0x311U);
    EXPECT_EQ(config_register(2, 0x2C) >> 16U, 0x1111U);
    EXPECT_EQ(config_register(2, 0x18), 0x401U);
    EXPECT_EQ(config_register(3, 0x18), 0U) << "a bridge without a base has no I/O window";
    EXPECT_EQ(config_register(4, 0x00), 0x10001AF4U);

    device_location location = device_at(0);
    sdk_handle handle = 0;
    EXPECT_EQ(PlxPciDeviceOpen(&location, &handle), ZELK_SIM_STATUS_INJECTED_FAULT);
    EXPECT_STREQ(zelk_sim_config_error(), "");
}

TEST_F(bus_configuration, faults_of_every_kind_are_stated_in_the_text) {
    ASSERT_EQ(load("board 0x300\n"
                   "fault count-search\n"
                   "fault index-search *\n"
                   "fault config-read 0 0x2C\n"
                   "fault port-read 0 * 3\n"
                   "fault port-write 0 1\n"
                   "fault ready-stuck 0 2 set\n"
                   "fault restless * *\n"),
              "");
    device_location location = any_device_location();
    uint32_t request = SDK_COUNT_REQUEST;
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), ZELK_SIM_STATUS_INJECTED_FAULT);
    request = 0;
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), ZELK_SIM_STATUS_INJECTED_FAULT);
    zelk_sim_clear_faults();
    ASSERT_EQ(load("board 0x300\nfault port-write 0 1\nfault ready-stuck 0 2 set\n"
                   "fault restless 0 3\nfault port-read 0 * 3\n"),
              "");
    const sdk_handle handle = open_board(0);
    EXPECT_EQ(read_register(handle, 0, 0, 3), -1);
    EXPECT_EQ(read_register(handle, 0, 0, 0), 0);
    EXPECT_EQ(write_control(handle, 0, 1, 0x01), ZELK_SIM_STATUS_INJECTED_FAULT);
    zelk_sim_fail_port_read(0, ZELK_SIM_EVERY, ZELK_SIM_EVERY, 0);
    EXPECT_TRUE(ready(handle, 0, 2));
    EXPECT_NE(read_count(handle, 0, 3), read_count(handle, 0, 3));
}

TEST_F(bus_configuration, a_bad_text_names_its_line_and_leaves_the_bus_empty) {
    struct bad_text {
        const char *text;
        const char *message;
    };
    const bad_text cases[] = {
        {"bord 0x300", "line 1: unknown statement \"bord\""},
        {"board 0x300\n\nboard 0x30G", "line 3: I/O base \"0x30G\" is not a number"},
        {"board -16", "line 1: I/O base \"-16\" is not a number"},
        {"board 0x308", "line 1: I/O base 0x308 is not a multiple of 16"},
        {"board 0xFFF8", "line 1: I/O base 0xFFF8 is above 0xFFF0"},
        {"board 0x10000", "line 1: I/O base 0x10000 is above 0xFFF0"},
        {"board 0x300 1 2 3", "line 1: expected \"board BASE\" or"},
        {"board 0x300 1 2 3 1000000001", "line 1: rate 1000000001 is above 1000000000"},
        {"board 0x300 1 2 3 99999999999", "line 1: rate 99999999999 is above 1000000000"},
        {"board 0x300\nbridge 0x1 0x300", "line 2: the I/O window at 0x300 overlaps"},
        {"bridge 0x2496", "line 1: a bridge with subsystem ID 0x2496 is a counter board"},
        {"device 0x10B5 0x9050", "line 1: a 9050 bridge is declared with a board or bridge"},
        {"device 0x10B5", "line 1: expected \"device VENDOR DEVICE\""},
        {"fault", "line 1: expected a fault"},
        {"fault jam", "line 1: unknown fault \"jam\""},
        {"fault open", "line 1: expected \"fault open INDEX\""},
        {"board 0x300\nfault open 1",
         "line 2: device index 1 does not exist (the bus has 1 devices)"},
        {"fault port-read 0 0 0", "line 1: board 0 does not exist (the bus has 0 boards)"},
        {"board 0x300\nfault port-read 0 4 0", "line 2: channel 4 is above 3"},
        {"board 0x300\nfault port-read 0 0 4", "line 2: offset 4 is above 3"},
        {"board 0x300\nfault ready-stuck 0 0 on", "line 2: a stuck ready bit is \"set\" or"},
        {"fault call flush 1", "line 1: unknown operation \"flush\""},
        {"fault call open 0", "line 1: calls are counted from 1"},
        {"fault call open", "line 1: expected \"fault call OPERATION N\""},
    };
    for (const bad_text &bad : cases) {
        zelk_sim_reset();
        const std::string message = load(bad.text);
        EXPECT_EQ(message.rfind(bad.message, 0), 0U) << message;
        EXPECT_EQ(zelk_sim_device_count(), 0) << bad.text;
        EXPECT_EQ(zelk_sim_config_error(), message);
    }
}

TEST_F(bus_configuration, limits_on_boards_and_devices_hold) {
    std::string sixteen;
    for (int board = 0; board < 16; ++board) {
        sixteen += "board " + std::to_string(0x1000 + 0x10 * board) + "\n";
    }
    EXPECT_EQ(load(sixteen.c_str()), "");
    EXPECT_EQ(zelk_sim_board_count(), 16);
    EXPECT_EQ(load((sixteen + "board 0x2000\n").c_str()), "line 17: more than 16 boards");

    std::string sixty_four;
    for (int device = 0; device < 64; ++device) {
        sixty_four += "device 0x1AF4 " + std::to_string(device) + "\n";
    }
    EXPECT_EQ(load(sixty_four.c_str()), "");
    EXPECT_EQ(load((sixty_four + "bridge 0x1").c_str()), "line 65: more than 64 devices");

    EXPECT_EQ(load(""), "");
    EXPECT_EQ(zelk_sim_device_count(), 0);
    EXPECT_EQ(zelk_sim_load_config(nullptr, nullptr, 0), 1);
    EXPECT_EQ(zelk_sim_load_config("bord", nullptr, 0), 0) << "no message slot is needed";
}

class environment_configuration : public simulator_test {
protected:
    void TearDown() override {
        unset_environment("ZELK_SIM_BOARDS");
        unset_environment("ZELK_SIM_CONFIG");
        std::remove(config_path.c_str());
        simulator_test::TearDown();
    }

    // Reloads the environment; answers what went to standard error.
    static std::string reload(int32_t expected_result) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(zelk_sim_reload_environment(), expected_result);
        return ::testing::internal::GetCapturedStderr();
    }

    void write_config(const std::string &text) const {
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
    ASSERT_EQ(zelk_sim_reset_boards(5), 1);
    EXPECT_EQ(reload(1), "");
    EXPECT_EQ(zelk_sim_board_count(), 2);
    EXPECT_EQ(zelk_sim_device_count(), 4);
}

TEST_F(environment_configuration, board_count_sets_the_default_bus) {
    const std::pair<const char *, int32_t> cases[] = {{"0", 0}, {"3", 3}, {"16", 16}};
    for (const auto &[text, boards] : cases) {
        set_environment("ZELK_SIM_BOARDS", text);
        EXPECT_EQ(reload(1), "");
        EXPECT_EQ(zelk_sim_board_count(), boards);
        EXPECT_EQ(zelk_sim_device_count(), boards + 2);
    }
}

TEST_F(environment_configuration, bad_board_count_gives_one_message_and_an_empty_bus) {
    for (const char *text : {"17", "-1", "abc", "3x", " 3", "+2", "99999999999999999999"}) {
        set_environment("ZELK_SIM_BOARDS", text);
        const std::string printed = reload(0);
        EXPECT_EQ(printed, std::string("zelk simulator: ZELK_SIM_BOARDS is \"") + text +
                               "\", not a number of boards from 0 to 16; the simulated bus is "
                               "empty\n");
        EXPECT_EQ(zelk_sim_device_count(), 0) << text;
    }
}

TEST_F(environment_configuration, config_file_builds_the_bus_or_names_file_and_line) {
    write_config("board 0x300 5 6 7 8\n");
    set_environment("ZELK_SIM_CONFIG", config_path.c_str());
    EXPECT_EQ(reload(1), "");
    EXPECT_EQ(zelk_sim_board_count(), 1);
    EXPECT_EQ(zelk_sim_rate(0, 2), 7U);

    write_config("board 0x300\nboard 0x300\n");
    EXPECT_EQ(reload(0), "zelk simulator: " + config_path +
                             ":2: the I/O window at 0x300 overlaps another device's window; the "
                             "simulated bus is empty\n");
    EXPECT_EQ(zelk_sim_device_count(), 0);
    EXPECT_EQ(std::string(zelk_sim_config_error()),
              config_path + ":2: the I/O window at 0x300 overlaps another device's window");

    write_config("board 0x300\nfault open 3\n");
    EXPECT_EQ(reload(0).rfind("zelk simulator: " + config_path + ":2: device index 3", 0), 0U);

    std::remove(config_path.c_str());
    const std::string missing = reload(0);
    EXPECT_EQ(
        missing.rfind("zelk simulator: ZELK_SIM_CONFIG: cannot read \"" + config_path + "\"", 0),
        0U)
        << missing;
    EXPECT_EQ(zelk_sim_device_count(), 0);
}

TEST_F(environment_configuration, both_variables_set_is_refused) {
    write_config("board 0x300\n");
    set_environment("ZELK_SIM_CONFIG", config_path.c_str());
    set_environment("ZELK_SIM_BOARDS", "2");
    EXPECT_EQ(reload(0), "zelk simulator: ZELK_SIM_BOARDS and ZELK_SIM_CONFIG are both set; set "
                         "only one; the simulated bus is empty\n");
    EXPECT_EQ(zelk_sim_device_count(), 0);
}

} // namespace
