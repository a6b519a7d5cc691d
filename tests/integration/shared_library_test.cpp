// SPDX-License-Identifier: MIT
// libzelk.so as an application meets it: loaded with dlopen over the simulated bus, its nine
// functions found by name, and unloaded with every board closed.
#include "testbed/testbed_control.h"
#include "zelk.h"
#include "zelk_functions.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>

namespace {

// The test program calls the simulator directly, while the library reaches it through its own
// load. The counter therefore shows the library's opens and closes, and can still be read once the
// library is gone.
uint64_t open_handles() {
    return zelk_sim_counter(ZELK_SIM_OPEN_HANDLES);
}

uint64_t failed_closes() {
    return zelk_sim_counter(ZELK_SIM_FAILED_CLOSES);
}

uint64_t stray_accesses() {
    return zelk_sim_counter(ZELK_SIM_STRAY_ANY);
}

// Function is deduced from the slot, so the address from dlsym is cast to exactly the pointer type
// that zelk.h declares. The return type has to stay void because ASSERT_NE leaves by a plain
// return.
template <typename Function>
void look_up(void *library, const char *name, Function &function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    ASSERT_NE(function, nullptr) << name << ": " << dlerror();
}

class shared_library : public ::testing::Test {
protected:
    void SetUp() override {
        zelk_sim_reset();
        zelk_sim_use_virtual_clock(5000);
    }
    void TearDown() override {
        // Still set only when a test ended before its unload() succeeded. Closing here keeps that
        // library from staying loaded into the next test.
        if (library != nullptr) {
            dlclose(library);
        }
        zelk_sim_reset();
    }

    void load() {
        // RTLD_NOW binds every function symbol at once, so an unresolved one fails here with a
        // dlerror text and not at some later call.
        library = dlopen(ZELK_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        find_zelk_functions(zelk,
                            [this](const char *name, auto &slot) { look_up(library, name, slot); });
    }

    void unload() {
        ASSERT_EQ(dlclose(library), 0) << dlerror();
        // Cleared so that TearDown does not close the same handle again.
        library = nullptr;
    }

    void *library = nullptr;
    zelk_functions zelk;
};

TEST_F(shared_library, loading_opens_the_boards_and_unloading_closes_them) {
    ASSERT_EQ(open_handles(), 0U);
    load();
    EXPECT_EQ(open_handles(), 2U) << "discovered and opened at load";
    EXPECT_EQ(zelk.available_boards(), 2);
    EXPECT_EQ(open_handles(), 2U) << "a rediscovery closes what it reopens";
    unload();
    EXPECT_EQ(open_handles(), 0U);
    EXPECT_EQ(failed_closes(), 0U);

    // The handle count was just seen at zero, so the two handles after this load come from a new
    // discovery.
    load();
    EXPECT_EQ(open_handles(), 2U) << "loading again discovers again";
    unload();
    EXPECT_EQ(open_handles(), 0U);
    EXPECT_EQ(stray_accesses(), 0U);
}

TEST_F(shared_library, functions_found_by_name_count_end_to_end) {
    ASSERT_EQ(zelk_sim_set_rate(1, 2, 123450), 1);
    load();
    ASSERT_EQ(zelk.available_boards(), 2);

    // Mode 1, parameter 10: a 10 ms gate on the simulated board.
    ASSERT_EQ(zelk.configure_channel(1, 2, 1, 10, 50.0F, 0.0F, 0.0F), 1);
    // Parameter 17 is refused. The control byte 0x0A seen after the start shows that the refusal
    // left the earlier parameter 10 in place.
    EXPECT_EQ(zelk.configure_channel(1, 2, 1, 17, 50.0F, 0.0F, 0.0F), 0);
    ASSERT_EQ(zelk.start(1, 2, -1), 1);
    EXPECT_EQ(zelk_sim_channel(1, 2, ZELK_SIM_CHANNEL_LAST_CONTROL), 0x0AU);
    EXPECT_EQ(zelk.isready(1, 2), 0);
    // The whole gate passes in one step: 123450 pulses per second over 10 ms is 1234.5, read as
    // 1234.
    ASSERT_EQ(zelk_sim_advance_us(10000), 1);
    EXPECT_EQ(zelk.isready(1, 2), 1);
    EXPECT_EQ(zelk.get_status(1, 2), 0x80 | 0x0A);
    EXPECT_EQ(zelk.get_count(1, 2), 1234);

    // The channel is ready, so an automatic step delivers its count and restarts it.
    int32_t count = -1;
    ASSERT_EQ(zelk.auto_count_channel(1, 2, &count), 1);
    EXPECT_EQ(count, 1234);
    EXPECT_EQ(zelk.isready(1, 2), 0);
    ASSERT_EQ(zelk_sim_set_rate(1, 2, 50000), 1);
    ASSERT_EQ(zelk_sim_advance_us(10000), 1);
    // The -1 fill marks entries that the call leaves alone. Channel 2 now counts 50000 pulses per
    // second for 10 ms, which is 500.
    int32_t counts[4] = {-1, -1, -1, -1};
    ASSERT_EQ(zelk.auto_counts_board(1, counts), 1);
    EXPECT_EQ(counts[2], 500);
    EXPECT_EQ(counts[0], -1) << "unconfigured channels are skipped";
    EXPECT_EQ(counts[3], -1);

    EXPECT_EQ(zelk.get_count(2, 0), -1) << "board 2 does not exist";
    EXPECT_EQ(zelk.auto_counts_board(0, nullptr), -1);
    EXPECT_EQ(stray_accesses(), 0U);
    unload();
    EXPECT_EQ(open_handles(), 0U);
}

TEST_F(shared_library, loading_over_an_empty_bus_succeeds_with_no_boards) {
    char message[128] = "";
    // The empty bus has to be set up before load(), because discovery already runs while the
    // library loads.
    ASSERT_EQ(zelk_sim_load_config("boards 0\n", message, sizeof message), 1) << message;
    load();
    EXPECT_EQ(open_handles(), 0U);
    EXPECT_EQ(zelk.available_boards(), 0);
    EXPECT_EQ(zelk.configure_channel(0, 0, 1, 10, 50.0F, 0.0F, 0.0F), 0);
    unload();
    EXPECT_EQ(failed_closes(), 0U);
}

} // namespace
