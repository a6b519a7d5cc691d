// SPDX-License-Identifier: MIT
// The statements that let a simulated bus answer as an unkind SDK or board would, through the
// six SDK operations: scripted port bytes and configuration registers, a fault's own status, a
// counting search that lies and a per-index search that hands back another index.
#include "first_bridge.h"
#include "sdk/bridge_sdk.h"
#include "testbed/bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// The base of board 0 in these tests, so it must match "board 0x1000" in the descriptions. A
// channel takes four ports: BASE + 6 is channel 1, offset 2, and BASE + 15 is channel 3, offset 3.
constexpr uint32_t BASE = 0x1000;

// A bus of its own on the virtual clock, attached for the test's length, with board 0 open.
class scripted_bus : public ::testing::Test {
protected:
    // Must run before reads(), write() or bus(), which use what it sets up. A failed ASSERT_NE
    // here ends this helper alone, and the test body goes on.
    void use(const std::string &description) {
        // An earlier attachment refers to the bus that the next line destroys, so it has to go
        // first.
        attached_.reset();
        bus_ = std::make_unique<zelk_sim::bus>(description);
        attached_ = std::make_unique<zelk_sim::attachment>(*bus_);
        bus_->use_virtual_clock(0);
        handle_ = open_first_bridge();
        ASSERT_NE(handle_, 0U);
    }

    // Successive reads of one port; 0x1FF for a read that fails.
    std::vector<uint32_t> reads(uint32_t port, int count) {
        std::vector<uint32_t> answers;
        for (int read = 0; read < count; ++read) {
            uint32_t value = 0;
            // 0x1FF is above 0xFF, the largest byte, so a failed read stands apart from a byte
            // that was answered.
            answers.push_back(PlxIoPortRead(handle_, port, SDK_ACCESS_8BIT, &value) == SDK_SUCCESS
                                  ? value
                                  : 0x1FF);
        }
        return answers;
    }

    // The operation takes a pointer to the value; handing it this function's own copy lets tests
    // pass plain constants.
    sdk_status write(uint32_t port, uint32_t value) {
        return PlxIoPortWrite(handle_, port, SDK_ACCESS_8BIT, &value);
    }

    zelk_sim::bus &bus() { return *bus_; }

private:
    std::unique_ptr<zelk_sim::bus> bus_;
    // Declared after bus_, so it is destroyed first and does not outlive the bus it refers to.
    std::unique_ptr<zelk_sim::attachment> attached_;
    sdk_handle handle_ = 0;
};

TEST_F(scripted_bus, port_bytes_answer_in_turn_and_the_last_one_holds) {
    use("board 0x1000 0 0 0 0\nport 0 1 2 7 0 0xFF\n");
    // Channel 1, offset 2 is port 1 * 4 + 2 = 6. Reads one to three take 7, 0 and 0xFF; the script
    // is then used up and reads four and five repeat 0xFF. The 0 in the middle shows that a zero
    // byte does not end a script.
    EXPECT_THAT(reads(BASE + 6, 5), ElementsAre(7U, 0U, 0xFFU, 0xFFU, 0xFFU));
    EXPECT_THAT(reads(BASE + 5, 2), ElementsAre(0U, 0U)) << "its neighbour is the channel's own";
}

TEST_F(scripted_bus, a_star_gives_every_register_its_own_turn_and_a_later_statement_replaces) {
    use("board 0x1000 0 0 0 0\nport 0 * * 1 2\n");
    EXPECT_THAT(reads(BASE + 0, 3), ElementsAre(1U, 2U, 2U));
    // Sixteen registers share the statement but not a position in it: the three reads of offset 0
    // above used up that register's turns, and offset 15 still starts at 1.
    EXPECT_THAT(reads(BASE + 15, 3), ElementsAre(1U, 2U, 2U));
    // Applied when the old script already stood at its last byte. The new one starts from its own
    // first byte, which is also its last, so 9 holds at once.
    bus().apply("port 0 0 0 9");
    EXPECT_THAT(reads(BASE + 0, 2), ElementsAre(9U, 9U));
}

TEST_F(scripted_bus, writes_still_reach_a_scripted_channel_and_clearing_gives_it_back) {
    use("board 0x1000 0 0 0 0\nport 0 0 3 0x80\n");
    ASSERT_EQ(write(BASE + 3, 0x05), SDK_SUCCESS);
    // A write to offset 3 starts the channel, and the count shows that it reached the channel
    // although reads of that port are scripted.
    EXPECT_EQ(bus().channel_starts(0, 0), 1U);
    EXPECT_THAT(reads(BASE + 3, 1), ElementsAre(0x80U));
    bus().clear_faults();
    // The same port now answers 0x05, the byte written while the script hid it, so the channel
    // kept its state all along.
    EXPECT_THAT(reads(BASE + 3, 1), ElementsAre(0x05U)) << "the control byte's echo, not ready";
}

TEST_F(scripted_bus, a_failing_read_takes_no_scripted_byte) {
    use("board 0x1000 0 0 0 0\nport 0 0 0 1 2\nfault call port-read 1\n");
    // Opening the bridge reads no port, so the fault's call 1 is the first read here. Had that
    // failure used up a byte, the second read would answer 2 instead of 1.
    EXPECT_THAT(reads(BASE, 3), ElementsAre(0x1FFU, 1U, 2U));
}

TEST_F(scripted_bus, a_register_reads_what_it_is_told_while_the_board_decodes_its_own_window) {
    // As a real base register, 0xABCD0001 would move the window away from 0x1000. The script
    // changes what a register read answers, not what the board decodes, which the last two checks
    // show.
    use("board 0x1000 0 0 0 0\nregister 0 0x18 0xABCD0001\nregister * 0x2C 0\n");
    sdk_status status = 0;
    EXPECT_EQ(PlxPciConfigRegisterRead(1, 0, 0x18, &status), 0xABCD0001U);
    EXPECT_EQ(status, SDK_SUCCESS);
    EXPECT_EQ(PlxPciConfigRegisterRead(1, 0, 0x2C, &status), 0U);
    // A PCI register 0 holds the device ID in its upper half and the vendor ID in its lower:
    // 0x9050 and 0x10B5.
    EXPECT_EQ(PlxPciConfigRegisterRead(1, 0, 0x00, &status), 0x905010B5U) << "not scripted";
    EXPECT_EQ(bus().board_io_base(0), 0x1000);
    EXPECT_EQ(write(BASE + 3, 0x05), SDK_SUCCESS);
}

// Each fault that fails an operation answers the status it was given, here 0: a status that a
// caller testing for zero as success would take for success.
TEST(fault_status, every_failing_fault_answers_its_own_status) {
    struct status_case {
        const char *fault;
        // A plain function pointer, which a lambda converts to only when it captures nothing. So
        // each operation builds its own location and opens its own handle.
        sdk_status (*operation)();
    };
    const status_case cases[] = {
        {"fault count-search status 0",
         [] {
             device_location location = bridge_location();
             uint32_t request = SDK_COUNT_REQUEST;
             return PlxPciDeviceFind(&location, &request);
         }},
        {"fault index-search 0 status 0",
         [] {
             device_location location = bridge_location();
             uint32_t request = 0;
             return PlxPciDeviceFind(&location, &request);
         }},
        {"fault config-read 0 0x2C status 0",
         [] {
             // Starts as success, so a 0 afterwards can only have been written by the call.
             sdk_status status = SDK_SUCCESS;
             (void)PlxPciConfigRegisterRead(1, 0, 0x2C, &status);
             return status;
         }},
        {"fault open 0 status 0",
         [] {
             device_location location = bridge_location();
             sdk_handle handle = 0;
             return PlxPciDeviceOpen(&location, &handle);
         }},
        {"fault call close 1 status 0", [] { return PlxPciDeviceClose(open_first_bridge()); }},
        {"fault port-read 0 0 3 status 0",
         [] {
             uint32_t value = 0;
             return PlxIoPortRead(open_first_bridge(), BASE + 3, SDK_ACCESS_8BIT, &value);
         }},
        {"fault port-write 0 0 status 0",
         [] {
             uint32_t value = 0x05;
             return PlxIoPortWrite(open_first_bridge(), BASE + 3, SDK_ACCESS_8BIT, &value);
         }},
    };
    for (const status_case &test : cases) {
        // A new bus for each case starts the call numbers afresh, as "close 1" needs, and keeps
        // one case's fault out of the next.
        zelk_sim::bus bus(std::string("board 0x1000\n") + test.fault);
        const zelk_sim::attachment attached(bus);
        EXPECT_EQ(test.operation(), 0U) << test.fault;
    }
}

TEST(counting_search, a_lying_count_is_answered_and_the_indexed_search_tells_the_truth) {
    zelk_sim::bus bus("board 0x1000\nfault count-search lies 5\n");
    const zelk_sim::attachment attached(bus);
    device_location location = bridge_location();
    uint32_t request = SDK_COUNT_REQUEST;
    ASSERT_EQ(PlxPciDeviceFind(&location, &request), SDK_SUCCESS);
    EXPECT_EQ(request, 5U);
    // Index 3 lies below the claimed count of 5 but beyond the single board, so a caller that
    // trusts the count meets a failing search here.
    request = 3;
    EXPECT_NE(PlxPciDeviceFind(&location, &request), SDK_SUCCESS);
}

TEST(indexed_search, the_index_handed_back_is_left_whatever_the_search_answers) {
    // Both statements cover index 0 and both take effect: the second sets the status of that
    // search, the first still sets the index it leaves behind. Index 1 meets the hand-back alone.
    zelk_sim::bus bus("board 0x1000\nboard 0x1100\nfault index-search * hands-back 0x80000000\n"
                      "fault index-search 0 status 0x201\n");
    const zelk_sim::attachment attached(bus);
    device_location location = bridge_location();
    uint32_t request = 1;
    ASSERT_EQ(PlxPciDeviceFind(&location, &request), SDK_SUCCESS);
    EXPECT_EQ(request, 0x80000000U);
    EXPECT_EQ(location.slot_number, 1U) << "the device of the index asked for";
    request = 0;
    EXPECT_EQ(PlxPciDeviceFind(&location, &request), 0x201U);
    // The request went in as 0, so even a failed search has overwritten it.
    EXPECT_EQ(request, 0x80000000U);
}

TEST(statement_errors, each_names_its_line_and_what_is_wrong) {
    const std::pair<const char *, const char *> cases[] = {
        {"port 0 0 3", "line 2: expected \"port BOARD CHANNEL OFFSET BYTE...\""},
        {"port 0 0 4 1", "line 2: offset 4 is above 3"},
        {"port 0 0 3 256", "line 2: byte 256 is above 255"},
        {"port 1 0 3 0", "line 2: board 1 does not exist (the bus has 1 boards)"},
        {"register 0 0x2D 1", "line 2: register 0x2D is not a multiple of 4"},
        {"register 0 0x100 1", "line 2: register 0x100 is above 0xFC"},
        {"register 0 0x18", "line 2: expected \"register INDEX REGISTER VALUE\""},
        {"register 1 0x18 0", "line 2: device index 1 does not exist (the bus has 1 devices)"},
        {"fault open 0 status 512", "line 2: a fault answers a status other than success"},
        {"fault restless 0 0 status 5", "line 2: this fault fails no operation"},
        {"fault count-search lies", "line 2: expected \"fault count-search lies COUNT\""},
        {"fault count-search fibs 3",
         "line 2: unknown fault count-search \"fibs\" (expected lies)"},
        {"fault index-search 0 hands-back", "line 2: expected \"fault index-search INDEX"},
        {"fault index-search 0 gives 3", "line 2: expected \"hands-back\", not \"gives\""},
        {"fault index-search 0 hands-back 1 status 5", "line 2: this fault fails no operation"},
    };
    for (const auto &[statement, message] : cases) {
        try {
            zelk_sim::bus bus(std::string("board 0x1000\n") + statement);
            ADD_FAILURE() << statement << " was accepted";
        } catch (const zelk_sim::bus_error &error) {
            EXPECT_THAT(error.what(), StartsWith(message)) << statement;
        }
    }
}

} // namespace
