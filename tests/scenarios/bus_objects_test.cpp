// SPDX-License-Identifier: MIT
// Bus objects as the core meets them: the core sees the bus attached and only that one, buses
// side by side keep their own boards, faults, counters and clocks, and a bus's record holds
// every SDK call and tick read the core made of it, in order.
#include "scenario_fixture.h"
#include "sdk_locations.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class bus_objects : public scenario {
protected:
    // One board whose control writes fail and whose ready bit never sets.
    zelk_sim::bus other{"board 0x300 1000 2000 3000 4000\n"
                        "fault port-write 0 *\n"
                        "fault ready-stuck 0 * clear\n"};
};

TEST_F(bus_objects, two_buses_keep_their_own_boards_faults_counters_and_clocks) {
    other.use_virtual_clock(START_TICKS);
    load();
    ASSERT_EQ(board_count, 2);
    EXPECT_EQ(board_table[0].io_base, 0xE000);
    configure(0, 0, 1, 5);
    ASSERT_EQ(zelk_start(0, 0, -1), 1);
    bus.advance_ms(5);
    EXPECT_EQ(zelk_get_count(0, 0), 50) << "10 kHz for 5 ms: the other bus's faults stay there";
    EXPECT_EQ(other.ticks(), START_TICKS) << "one bus's clock moves alone";
    EXPECT_EQ(other.port_reads() + other.port_writes(), 0U);
    EXPECT_EQ(other.open_handles(), 0);
    unload();
    const uint64_t writes_here = bus.port_writes();

    {
        const zelk_sim::attachment on_other(other);
        load();
        ASSERT_EQ(board_count, 1);
        EXPECT_EQ(board_table[0].io_base, 0x300);
        EXPECT_EQ(other.open_handles(), 1);
        configure(0, 0, 1, 5);
        int32_t count = -1;
        ASSERT_EQ(zelk_auto_count_channel(0, 0, &count), 1); // starts the channel: a failed write
        EXPECT_EQ(other.port_writes(), 1U);
        EXPECT_EQ(other.channel_starts(0, 0), 0U);

        // The core's 20 ms wait runs on the clock of the bus attached.
        bus.advance_ms(100);
        ASSERT_EQ(zelk_auto_count_channel(0, 0, &count), 1);
        EXPECT_EQ(other.port_writes(), 1U) << "the first bus's clock is not the core's now";
        other.advance_ms(21);
        ASSERT_EQ(zelk_auto_count_channel(0, 0, &count), 1);
        EXPECT_EQ(other.port_writes(), 2U) << "21 ms on the attached clock: started again";
        EXPECT_EQ(count, -1);
        unload();
        EXPECT_EQ(other.open_handles(), 0);
    }

    EXPECT_EQ(bus.port_writes(), writes_here) << "nothing the core did there reached this bus";
    EXPECT_EQ(bus.channel_starts(0, 0), 1U);
    load();
    EXPECT_EQ(board_count, 2) << "the attachment's end attaches this bus again";
}

TEST_F(bus_objects, the_record_holds_each_sdk_call_and_tick_read_of_a_call) {
    load();
    configure(1, 3, 1, 5);
    const std::string handle = std::to_string(board_table[1].device_handle);
    bus.start_recording();
    ASSERT_EQ(zelk_start(1, 3, -1), 1);
    EXPECT_EQ(bus.trace(), (std::vector<std::string>{"write " + handle + " 0xE10F 0x05", "tick"}))
        << "one control byte to board 1's channel 3, then the start time";

    // A step within the 20 ms wait reads the status and the time, and writes nothing.
    bus.apply("fault ready-stuck 1 3 clear");
    bus.advance_ms(20);
    bus.start_recording();
    int32_t count = -1;
    ASSERT_EQ(zelk_auto_count_channel(1, 3, &count), 1);
    bus.advance_ms(1);
    ASSERT_EQ(zelk_auto_count_channel(1, 3, &count), 1);
    bus.stop_recording();
    EXPECT_EQ(bus.trace(), (std::vector<std::string>{"read " + handle + " 0xE10F", "tick",
                                                     "read " + handle + " 0xE10F", "tick",
                                                     "write " + handle + " 0xE10F 0x05", "tick"}));
    const std::vector<zelk_sim::call_record> calls = bus.recorded();
    ASSERT_EQ(calls.size(), 6U);
    EXPECT_EQ(calls[1].value, START_TICKS + 20) << "the tick count the core was given";
    EXPECT_EQ(calls[3].value, START_TICKS + 21);
    EXPECT_EQ(calls[0].value, 0x05U) << "the status read: not ready, the last control bits";

    ASSERT_EQ(zelk_start(1, 3, -1), 1);
    EXPECT_EQ(bus.trace().size(), 6U) << "nothing is recorded once the recording stops";
}

// With no bus attached the SDK answers as an empty bus would, and the core finds nothing.
TEST(no_bus_attached, the_core_finds_no_boards) {
    std::memset(board_table, 0, sizeof board_table);
    board_count = 0;
    ASSERT_EQ(handle_loader_notification(LOADER_PROCESS_ATTACH), 1);
    EXPECT_EQ(board_count, 0);
    EXPECT_EQ(zelk_available_boards(), 0);
    EXPECT_EQ(zelk_configure_channel(0, 0, 1, 5, 1.0F, 0.0F, 0.0F), 0);
    ASSERT_EQ(handle_loader_notification(LOADER_PROCESS_DETACH), 1);

    device_location every = any_device_location();
    uint32_t request = SDK_COUNT_REQUEST;
    EXPECT_EQ(PlxPciDeviceFind(&every, &request), ZELK_SIM_STATUS_NO_DEVICE);
}

TEST(no_bus_attached, a_bus_that_ends_while_attached_leaves_none_attached) {
    auto ending = std::make_unique<zelk_sim::bus>();
    const zelk_sim::attachment attached(*ending);
    device_location every = any_device_location();
    uint32_t request = SDK_COUNT_REQUEST;
    ASSERT_EQ(PlxPciDeviceFind(&every, &request), SDK_SUCCESS);
    EXPECT_EQ(request, 4U);
    ending.reset();
    request = SDK_COUNT_REQUEST;
    EXPECT_EQ(PlxPciDeviceFind(&every, &request), ZELK_SIM_STATUS_NO_DEVICE);
}

} // namespace
