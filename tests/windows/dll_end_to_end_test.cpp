// SPDX-License-Identifier: MIT
// zelk.dll end to end, as an application uses it: LoadLibrary, the functions found with
// GetProcAddress by their plain names and called through pointers of the header's calling
// convention (__stdcall on 32-bit Windows), on the simulated boards of the test bed's PlxApi.dll,
// which this program shares with the DLL. The boards run on the test bed's virtual clock, so a
// gate closes exactly when the test advances it.
#include "testbed/testbed_control.h"
#include "zelk.h"
#include "zelk_functions.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

namespace {

#if !defined(_WIN64)
// 32-bit callers (VBA, LabVIEW, ctypes.WinDLL) expect __stdcall; a cdecl export would corrupt
// their stack.
static_assert(
    std::is_same_v<decltype(&zelk_start), int32_t(__stdcall *)(int32_t, int32_t, int32_t)>,
    "zelk.h declares __stdcall functions on 32-bit Windows");
#endif

// The nine exports, and the module that holds them.
struct zelk_dll : zelk_functions {
    HMODULE module = nullptr;
};

// Loads zelk.dll, which discovers and opens the boards of the simulated bus as it stands, and
// finds its nine functions by their plain names. `missing` lists what could not be found.
zelk_dll load_zelk(std::string &missing) {
    zelk_dll dll;
    dll.module = LoadLibraryA("zelk.dll");
    if (dll.module == nullptr) {
        missing = "zelk.dll (error " + std::to_string(GetLastError()) + ")";
        return dll;
    }
    auto find = [&](const char *name, auto &slot) {
        const FARPROC address = GetProcAddress(dll.module, name);
        // Through void (*)(), the one function pointer type that converts to any other without
        // a cast-function-type warning.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
            reinterpret_cast<void (*)()>(address));
        if (address == nullptr) {
            missing += std::string(missing.empty() ? "" : ", ") + name;
        }
    };
    find_zelk_functions(dll, find);
    return dll;
}

uint64_t starts(int32_t board, int32_t channel) {
    return zelk_sim_channel(board, channel, ZELK_SIM_CHANNEL_STARTS);
}

uint64_t last_control(int32_t board, int32_t channel) {
    return zelk_sim_channel(board, channel, ZELK_SIM_CHANNEL_LAST_CONTROL);
}

// The count a channel holds once its gate has closed: its rate times the gate time.
int32_t count_after_gate(int32_t board, int32_t channel, uint32_t control_byte) {
    const uint64_t pulses = zelk_sim_channel(board, channel, ZELK_SIM_CHANNEL_RATE) *
                            zelk_sim_gate_us(control_byte) / 1000000U;
    return static_cast<int32_t>(pulses);
}

// The default bus with `boards` boards, as the simulator's `boards` statement makes it.
void load_default_bus(int32_t boards) {
    const std::string text = "boards " + std::to_string(boards) + "\n";
    char message[128] = "";
    ASSERT_EQ(zelk_sim_load_config(text.c_str(), message, sizeof message), 1) << message;
}

class zelk_dll_test : public ::testing::Test {
protected:
    void SetUp() override {
        zelk_sim_reset();
        zelk_sim_use_virtual_clock(5000);
    }

    void TearDown() override {
        if (zelk.module != nullptr) {
            FreeLibrary(zelk.module);
        }
        zelk_sim_reset();
    }

    // Loads zelk.dll over the bus as the test has shaped it.
    void load() {
        std::string missing;
        zelk = load_zelk(missing);
        ASSERT_EQ(missing, "") << "not found";
    }

    void unload() {
        ASSERT_NE(FreeLibrary(zelk.module), FALSE);
        zelk.module = nullptr;
    }

    // Rates whose counts over any of the simulator's gates are whole numbers, one per channel.
    static void set_distinct_rates() {
        for (int32_t board = 0; board < zelk_sim_board_count(); ++board) {
            for (int32_t channel = 0; channel < ZELK_CHANNELS_PER_BOARD; ++channel) {
                ASSERT_EQ(
                    zelk_sim_set_rate(board, channel,
                                      static_cast<uint32_t>(4000 * (4 * board + channel + 1))),
                    1);
            }
        }
    }

    zelk_dll zelk;
};

TEST_F(zelk_dll_test, exports_carry_only_their_plain_names) {
    ASSERT_NO_FATAL_FAILURE(load());
    // A decorated (__stdcall) or underscored name must not be what callers have to look up.
    EXPECT_EQ(GetProcAddress(zelk.module, "_zelk_start@12"), nullptr);
    EXPECT_EQ(GetProcAddress(zelk.module, "zelk_start@12"), nullptr);
    EXPECT_EQ(GetProcAddress(zelk.module, "_zelk_start"), nullptr);
}

// zelk_version, by its plain name and in the header's convention: the library answers the
// build's project version, as the header counts it, and touches no board for it.
TEST_F(zelk_dll_test, the_version_is_the_projects_by_its_plain_name) {
    ASSERT_NO_FATAL_FAILURE(load());
    const FARPROC address = GetProcAddress(zelk.module, "zelk_version");
    ASSERT_NE(address, nullptr);
    const auto version =
        reinterpret_cast<decltype(&zelk_version)>(reinterpret_cast<void (*)()>(address));
    const uint64_t accesses_before =
        zelk_sim_counter(ZELK_SIM_PORT_READS) + zelk_sim_counter(ZELK_SIM_PORT_WRITES);
    EXPECT_EQ(version(), ZELK_PROJECT_VERSION_NUMBER);
    EXPECT_EQ(ZELK_VERSION, ZELK_PROJECT_VERSION_NUMBER);
    EXPECT_EQ(zelk_sim_counter(ZELK_SIM_PORT_READS) + zelk_sim_counter(ZELK_SIM_PORT_WRITES),
              accesses_before);
}

// Loading opens every board the library keeps; unloading closes every one of them, also after
// rediscoveries, and never a handle twice.
TEST_F(zelk_dll_test, loading_opens_the_boards_and_unloading_closes_every_handle) {
    struct bus_case {
        int32_t boards_on_bus;
        int32_t boards_kept;
    };
    for (const bus_case bus : {bus_case{0, 0}, bus_case{2, 2}, bus_case{9, ZELK_MAX_BOARDS}}) {
        SCOPED_TRACE(testing::Message() << bus.boards_on_bus << " boards on the bus");
        ASSERT_NO_FATAL_FAILURE(load_default_bus(bus.boards_on_bus));
        ASSERT_NO_FATAL_FAILURE(load());
        const auto kept = static_cast<uint64_t>(bus.boards_kept);
        EXPECT_EQ(zelk_sim_counter(ZELK_SIM_OPEN_HANDLES), kept);
        EXPECT_EQ(zelk.available_boards(), bus.boards_kept);
        EXPECT_EQ(zelk.available_boards(), bus.boards_kept);
        EXPECT_EQ(zelk_sim_counter(ZELK_SIM_OPEN_HANDLES), kept);
        ASSERT_NO_FATAL_FAILURE(unload());
        EXPECT_EQ(zelk_sim_counter(ZELK_SIM_OPEN_HANDLES), 0U);
        EXPECT_EQ(zelk_sim_counter(ZELK_SIM_FAILED_CLOSES), 0U);
        EXPECT_EQ(zelk_sim_counter(ZELK_SIM_STRAY_ANY), 0U);
    }
}

TEST_F(zelk_dll_test, an_empty_bus_refuses_every_board) {
    ASSERT_NO_FATAL_FAILURE(load_default_bus(0));
    ASSERT_NO_FATAL_FAILURE(load());
    int32_t counts[ZELK_CHANNELS_PER_BOARD] = {-1, -1, -1, -1};
    int32_t count = -1;
    EXPECT_EQ(zelk.configure_channel(0, 0, 1, 5, 1.0F, 0.0F, 0.0F), 0);
    EXPECT_EQ(zelk.start(0, 0, -1), 0);
    EXPECT_EQ(zelk.get_status(0, 0), -1);
    EXPECT_EQ(zelk.isready(0, 0), -1);
    EXPECT_EQ(zelk.get_count(0, 0), -1);
    EXPECT_EQ(zelk.auto_count_channel(0, 0, &count), -1);
    EXPECT_EQ(zelk.auto_counts_board(0, counts), -1);
    EXPECT_EQ(zelk_sim_counter(ZELK_SIM_PORT_READS) + zelk_sim_counter(ZELK_SIM_PORT_WRITES), 0U);
}

// Configure, start, poll until ready, read: one measurement by hand on each board of the
// default bus, with every argument crossing the DLL boundary in its place.
TEST_F(zelk_dll_test, one_measurement_by_hand) {
    set_distinct_rates();
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_EQ(zelk.available_boards(), 2);
    struct channel_case {
        int32_t board;
        int32_t channel;
        int32_t mode;
        int32_t mode_param;
        float mode_value;
        uint32_t control_byte;
    };
    for (const channel_case use :
         {channel_case{0, 1, 1, 5, 50.0F, 0x05}, channel_case{1, 3, 2, 25, 0.5F, 0x20},
          channel_case{1, 0, 4, 16, 99.0F, 0x50}}) {
        SCOPED_TRACE(testing::Message() << "board " << use.board << " channel " << use.channel);
        ASSERT_EQ(zelk.configure_channel(use.board, use.channel, use.mode, use.mode_param,
                                         use.mode_value, -2.5F, 7.0F),
                  1);
        ASSERT_EQ(zelk.start(use.board, use.channel, -1), 1);
        EXPECT_EQ(last_control(use.board, use.channel), use.control_byte);
        EXPECT_EQ(zelk.isready(use.board, use.channel), 0);

        ASSERT_EQ(zelk_sim_advance_us(zelk_sim_gate_us(use.control_byte)), 1);
        EXPECT_EQ(zelk.isready(use.board, use.channel), 1);
        EXPECT_EQ(zelk.get_status(use.board, use.channel),
                  static_cast<int32_t>(0x80U | (use.control_byte & 0x7FU)));
        EXPECT_EQ(zelk.get_count(use.board, use.channel),
                  count_after_gate(use.board, use.channel, use.control_byte));
    }
    // Refusals come back through the DLL as the header states them.
    EXPECT_EQ(zelk.configure_channel(0, 4, 1, 5, 50.0F, 0.0F, 0.0F), 0);
    EXPECT_EQ(zelk.configure_channel(2, 0, 1, 5, 50.0F, 0.0F, 0.0F), 0);
    EXPECT_EQ(zelk.get_count(0, 0), -1);
    EXPECT_EQ(zelk.start(0, 0, -1), 0);
    EXPECT_EQ(zelk_sim_counter(ZELK_SIM_STRAY_ANY), 0U);
}

// The automatic cycle on a whole board: the first step starts every freshly configured
// channel, the step after the gates have closed delivers each channel's count and starts it
// again; an unconfigured channel's slot stays untouched throughout.
TEST_F(zelk_dll_test, automatic_cycle_on_a_board) {
    set_distinct_rates();
    ASSERT_NO_FATAL_FAILURE(load());
    const int32_t board = 1;
    ASSERT_EQ(zelk.configure_channel(board, 0, 1, 2, 10.0F, 0.0F, 0.0F), 1); // 0x02
    ASSERT_EQ(zelk.configure_channel(board, 1, 3, 7, 1.0F, 0.0F, 0.0F), 1);  // 0x20
    ASSERT_EQ(zelk.configure_channel(board, 3, 4, 8, 2.0F, 0.0F, 0.0F), 1);  // 0x48
    const std::array<uint32_t, 4> control_bytes = {0x02, 0x20, 0, 0x48};

    std::array<int32_t, 4> counts = {-1, -1, -1, -1};
    ASSERT_EQ(zelk.auto_counts_board(board, counts.data()), 1);
    EXPECT_EQ(counts, (std::array<int32_t, 4>{-1, -1, -1, -1}));
    for (int32_t channel : {0, 1, 3}) {
        EXPECT_EQ(starts(board, channel), 1U) << "channel " << channel;
        EXPECT_EQ(last_control(board, channel), control_bytes[static_cast<size_t>(channel)]);
    }
    EXPECT_EQ(starts(board, 2), 0U);

    uint32_t longest_gate_us = 0;
    for (uint32_t control : control_bytes) {
        longest_gate_us = std::max(longest_gate_us, control == 0 ? 0 : zelk_sim_gate_us(control));
    }
    ASSERT_EQ(zelk_sim_advance_us(longest_gate_us), 1);
    ASSERT_EQ(zelk.auto_counts_board(board, counts.data()), 1);
    EXPECT_EQ(counts, (std::array<int32_t, 4>{count_after_gate(board, 0, 0x02),
                                              count_after_gate(board, 1, 0x20), -1,
                                              count_after_gate(board, 3, 0x48)}));
    for (int32_t channel : {0, 1, 3}) {
        EXPECT_EQ(starts(board, channel), 2U) << "channel " << channel;
    }

    // One channel on its own: ready again after its gate, delivered, started once more.
    ASSERT_EQ(zelk_sim_advance_us(zelk_sim_gate_us(0x02)), 1);
    int32_t count = -1;
    ASSERT_EQ(zelk.auto_count_channel(board, 0, &count), 1);
    EXPECT_EQ(count, count_after_gate(board, 0, 0x02));
    EXPECT_EQ(starts(board, 0), 3U);
    EXPECT_EQ(zelk.auto_count_channel(board, 2, &count), -1);
    EXPECT_EQ(zelk_sim_counter(ZELK_SIM_STRAY_ANY), 0U);
}

} // namespace
