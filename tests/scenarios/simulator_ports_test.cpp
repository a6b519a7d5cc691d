// SPDX-License-Identifier: MIT
// The boards behind their ports: who may access them, and how a channel counts.
#include "simulator_fixture.h"

namespace {

// Pins down the register behaviour of the boards, with board 0 opened for each test. A control
// byte written at offset 3 of a channel starts its gate; offsets 0 to 2 then give a 24-bit count
// and offset 3 gives the control bits plus a ready bit in bit 7. Time moves through the advance
// calls and, where a test sets one, through an access time charged to each port access. Expected
// counts are therefore exact products of rate and elapsed gate time.
class board_ports : public simulator_test {
protected:
    // The base set-up puts the bus on the virtual clock and has to run before anything here
    // touches the board.
    void SetUp() override {
        simulator_test::SetUp();
        handle = open_board(0);
    }
    sdk_handle handle = 0;
};

TEST_F(board_ports, only_byte_accesses_within_an_open_boards_window_succeed) {
    const sdk_handle other_bridge = open_device(2);
    // The handle is closed on the next line but its number is kept, giving a handle that was once
    // valid.
    const sdk_handle closed = open_board(1);
    ASSERT_EQ(PlxPciDeviceClose(closed), SDK_SUCCESS);
    const uint32_t base = port(0, 0, 0);
    struct access_case {
        sdk_handle handle;
        uint32_t port;
        uint32_t access_size;
        sdk_status status;
        int32_t kind;
    };
    // A window is 16 ports, four channels of four offsets, so base - 1 and base + 16 are its
    // nearest outside neighbours. The entry at base + 0x10000 would land on base if the port were
    // cut to 16 bits.
    const access_case strays[] = {
        {closed, port(1, 0, 3), SDK_ACCESS_8BIT, ZELK_SIM_STATUS_HANDLE_NOT_OPEN,
         ZELK_SIM_STRAY_HANDLE_NOT_OPEN},
        {0, base, SDK_ACCESS_8BIT, ZELK_SIM_STATUS_HANDLE_NOT_OPEN, ZELK_SIM_STRAY_HANDLE_NOT_OPEN},
        {handle, base, 1, ZELK_SIM_STATUS_ACCESS_SIZE, ZELK_SIM_STRAY_ACCESS_SIZE},
        {handle, base, 2, ZELK_SIM_STATUS_ACCESS_SIZE, ZELK_SIM_STRAY_ACCESS_SIZE},
        {handle, base - 1, SDK_ACCESS_8BIT, ZELK_SIM_STATUS_OUTSIDE_WINDOW,
         ZELK_SIM_STRAY_OUTSIDE_WINDOW},
        {handle, base + 16, SDK_ACCESS_8BIT, ZELK_SIM_STATUS_OUTSIDE_WINDOW,
         ZELK_SIM_STRAY_OUTSIDE_WINDOW},
        {handle, port(1, 0, 0), SDK_ACCESS_8BIT, ZELK_SIM_STATUS_OUTSIDE_WINDOW,
         ZELK_SIM_STRAY_OUTSIDE_WINDOW},
        {handle, base + 0x10000, SDK_ACCESS_8BIT, ZELK_SIM_STATUS_OUTSIDE_WINDOW,
         ZELK_SIM_STRAY_OUTSIDE_WINDOW},
        {other_bridge, 0xF000, SDK_ACCESS_8BIT, ZELK_SIM_STATUS_OUTSIDE_WINDOW,
         ZELK_SIM_STRAY_OUTSIDE_WINDOW},
    };
    for (const access_case &access : strays) {
        // Starting each case from zero makes the two strays below exactly this case's one read and
        // one write.
        bus.clear_counters();
        uint32_t value = 0xAB;
        EXPECT_EQ(PlxIoPortRead(access.handle, access.port, access.access_size, &value),
                  access.status)
            << std::hex << access.port;
        uint32_t control = 0x05;
        EXPECT_EQ(PlxIoPortWrite(access.handle, access.port, access.access_size, &control),
                  access.status);
        EXPECT_EQ(value, 0xABU);
        EXPECT_EQ(bus.stray_accesses(access.kind), 2U) << std::hex << access.port;
        EXPECT_EQ(bus.stray_accesses(ZELK_SIM_STRAY_ANY), 2U);
    }
    EXPECT_EQ(bus.channel_starts(1, 0), 0U);

    bus.clear_counters();
    for (uint32_t offset = 0; offset < 16; ++offset) {
        uint32_t value = 0;
        EXPECT_EQ(PlxIoPortRead(handle, base + offset, SDK_ACCESS_8BIT, &value), SDK_SUCCESS);
    }
    EXPECT_EQ(bus.port_reads(), 16U);
    EXPECT_EQ(bus.stray_accesses(ZELK_SIM_STRAY_ANY), 0U);
}

TEST_F(board_ports, each_control_byte_selects_its_gate) {
    struct gate_case {
        uint32_t control;
        uint32_t gate_us;
    };
    // Modes 1 to 4 as zelk writes them, then the bytes only a direct write reaches.
    const gate_case gates[] = {
        {0x01, 1000}, {0x05, 5000}, {0x10, 16000}, {0x00, 5000},  {0x20, 10000}, {0x41, 250},
        {0x48, 2000}, {0x50, 4000}, {0x40, 8000},  {0x1F, 31000}, {0x3F, 10000}, {0xA5, 10000},
    };
    // At this rate a count equals the microseconds the gate has been open, so one number serves as
    // both duration and expected count.
    constexpr uint32_t rate = 1000000; // one pulse a microsecond
    ASSERT_TRUE(bus.set_rate(0, 2, rate));
    for (const gate_case &gate : gates) {
        ASSERT_EQ(write_control(handle, 0, 2, gate.control), SDK_SUCCESS);
        // Bit 7 is the ready bit, clear just after a start, so 0xA5 reads back as 0x25 here and as
        // 0xA5 once the gate has closed.
        EXPECT_EQ(read_register(handle, 0, 2, 3), static_cast<int32_t>(gate.control & 0x7F));
        EXPECT_EQ(read_count(handle, 0, 2), 0);
        // Stops one microsecond short of the end: for 0x05 the count is 4999 and not ready, and
        // the next microsecond makes it 5000 and ready.
        bus.advance_us(gate.gate_us - 1);
        EXPECT_FALSE(ready(handle, 0, 2)) << std::hex << gate.control;
        EXPECT_EQ(read_count(handle, 0, 2), static_cast<int32_t>(gate.gate_us - 1));
        bus.advance_us(1);
        EXPECT_TRUE(ready(handle, 0, 2)) << std::hex << gate.control;
        bus.advance_ms(50);
        EXPECT_EQ(read_count(handle, 0, 2), static_cast<int32_t>(gate.gate_us))
            << "frozen at the end of the gate";
        EXPECT_EQ(read_register(handle, 0, 2, 3),
                  static_cast<int32_t>(0x80 | (gate.control & 0x7F)));
    }
    EXPECT_EQ(bus.channel_starts(0, 2), std::size(gates));
    // The bus remembers the whole byte as written, bit 7 included, although the port masks that
    // bit on reading.
    EXPECT_EQ(bus.last_control(0, 2), 0xA5);
}

TEST_F(board_ports, a_channel_never_started_reads_zero_and_its_writes_to_count_bytes_do_nothing) {
    bus.advance_ms(100);
    EXPECT_EQ(read_register(handle, 0, 1, 3), 0);
    EXPECT_EQ(read_count(handle, 0, 1), 0);
    // -1 stands for no control byte yet, which keeps it apart from a written 0x00.
    EXPECT_EQ(bus.last_control(0, 1), -1);
    uint32_t byte = 0x05;
    // Offset 0 is a count byte. The write is accepted, but only offset 3 starts a channel.
    EXPECT_EQ(PlxIoPortWrite(handle, port(0, 1, 0), SDK_ACCESS_8BIT, &byte), SDK_SUCCESS);
    EXPECT_EQ(bus.channel_starts(0, 1), 0U);
}

TEST_F(board_ports, channels_count_at_their_own_rates_and_restart_from_zero) {
    for (int32_t channel = 0; channel < 4; ++channel) {
        ASSERT_EQ(write_control(handle, 0, channel, 0x0A), SDK_SUCCESS); // 10 ms
    }
    bus.advance_ms(10);
    for (int32_t channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(read_count(handle, 0, channel), static_cast<int32_t>(bus.rate(0, channel) / 100));
    }
    ASSERT_EQ(write_control(handle, 0, 3, 0x0A), SDK_SUCCESS);
    EXPECT_FALSE(ready(handle, 0, 3));
    EXPECT_EQ(read_count(handle, 0, 3), 0);
    EXPECT_TRUE(ready(handle, 0, 2)) << "a restart touches its own channel only";
}

TEST_F(board_ports, counts_wrap_at_two_to_the_24) {
    ASSERT_TRUE(bus.set_rate(0, 0, ZELK_SIM_MAX_RATE));
    ASSERT_EQ(write_control(handle, 0, 0, 0x1F), SDK_SUCCESS); // 31 ms at 1 GHz
    bus.advance_ms(31);
    // 31 ms at 1 GHz is 31000000 pulses, more than three bytes can hold, so one turn of 16777216
    // is lost and 14222784 is read.
    EXPECT_EQ(read_count(handle, 0, 0), 31000000 - (1 << 24));
}

TEST_F(board_ports, a_rate_change_within_a_gate_keeps_the_pulses_counted_so_far) {
    ASSERT_TRUE(bus.set_rate(0, 0, 100000));
    ASSERT_EQ(write_control(handle, 0, 0, 0x0A), SDK_SUCCESS);
    bus.advance_ms(4);
    ASSERT_TRUE(bus.set_rate(0, 0, 200000));
    bus.advance_ms(20);
    // The 10 ms gate sees 4 ms at 100 kHz, 400 pulses, then 6 ms at 200 kHz, 1200 pulses. The
    // other 14 ms fall after it has closed and add nothing.
    EXPECT_EQ(read_count(handle, 0, 0), 400 + 1200);
    EXPECT_FALSE(bus.set_rate(0, 0, ZELK_SIM_MAX_RATE + 1));
    EXPECT_FALSE(bus.set_rate(2, 0, 1));
    EXPECT_FALSE(bus.set_rate(0, 4, 1));
    // The three refused changes above leave the last accepted rate in force.
    EXPECT_EQ(bus.rate(0, 0), 200000U);
    ASSERT_TRUE(bus.set_rate(ZELK_SIM_EVERY, ZELK_SIM_EVERY, 7));
    EXPECT_EQ(bus.rate(1, 3), 7U);
}

TEST_F(board_ports, a_reading_while_the_gate_is_open_can_be_torn_by_a_carry) {
    ASSERT_TRUE(bus.set_rate(0, 0, 1000000)); // one pulse a microsecond
    bus.set_access_time_ns(32000);
    ASSERT_EQ(write_control(handle, 0, 0, 0x0A), SDK_SUCCESS); // the gate opens, then 32 us pass
    // The write already took 32 us, so this brings the open gate to 240 us, count 0xF0, at the
    // first read.
    bus.advance_us(240 - 32);
    // The bytes are read at counts 0xF0, 0x110 and 0x130: the carry into byte 1 lands between
    // the reads, and the reading gives 0x1F0, a count the channel has not reached.
    EXPECT_EQ(read_count(handle, 0, 0), 0x1F0);
    bus.set_access_time_ns(0);
    // The three reads took 96 us, so the true count is 240 + 96 = 336, or 0x150, below the torn
    // 0x1F0. With no access time the bytes agree.
    EXPECT_EQ(read_count(handle, 0, 0), 0x150);

    // Reads take time again, so the equality below is due to the closed gate and not to a standing
    // clock.
    bus.set_access_time_ns(32000);
    bus.advance_ms(10);
    ASSERT_TRUE(ready(handle, 0, 0));
    const int32_t frozen = read_count(handle, 0, 0);
    EXPECT_EQ(read_count(handle, 0, 0), frozen) << "a closed gate holds the count still";
}

} // namespace
