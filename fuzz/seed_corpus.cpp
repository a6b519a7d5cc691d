// SPDX-License-Identifier: MIT
// Writes the seed corpus: scenarios that walk the library's main paths, its refusals, and the
// bus faults it must survive, each encoded as a fuzzer input named after what it shows.
//   zelk_fuzz_seeds <folder>
#include "input_decoding.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzzing::scenario;
using fuzzing::step;
using fuzzing::step_kind;
using model::device_description;

// Real values are handed over as single-precision bit patterns: these are 1.0, 0.5, 50.0 and 99.0,
// then the special values.
constexpr uint32_t ONE = 0x3F800000;
constexpr uint32_t HALF = 0x3F000000;
constexpr uint32_t FIFTY = 0x42480000;
constexpr uint32_t NINETY_NINE = 0x42C60000;
constexpr uint32_t QUIET_NAN = 0x7FC00000;
// An exponent of all ones with a non-zero fraction makes a NaN; the top fraction bit is clear here
// and set in QUIET_NAN.
constexpr uint32_t SIGNALLING_NAN = 0x7F800001;
constexpr uint32_t INFINITE = 0x7F800000;
// Goes into a channel's status byte, through set_channel or set_port.
constexpr uint8_t READY = 0x80;

// Everything but the slot and the register keeps the defaults of device_description; a seed
// changes further fields afterwards.
device_description counter_board(uint32_t slot, uint32_t bar2) {
    device_description device;
    device.slot = slot;
    device.bar2_register = bar2;
    return device;
}

// Builds a scenario by chained calls, each appending steps in the order written. The scenario sits
// behind a unique_ptr, so a builder can be moved but not copied, and references into the scenario
// stay valid when the builder is returned from a seed function.
class scenario_builder {
public:
    scenario_builder() : run_(std::make_unique<scenario>()) {}

    model::bus_description &bus() { return run_->bus; }
    // Stores a copy and returns a reference to it, so later changes must go through the returned
    // reference and not through the argument. A seed must not add more devices than the bus has
    // room for.
    device_description &add_device(const device_description &device) {
        run_->bus.devices[run_->bus.device_count] = device;
        return run_->bus.devices[run_->bus.device_count++];
    }

    // Every step goes through here, which keeps step_count in line with the steps stored. The
    // caller must stay within the scenario's room for steps.
    scenario_builder &then(const step &call) {
        run_->steps[run_->step_count++] = call;
        return *this;
    }
    scenario_builder &discover() { return then(with(step_kind::available_boards)); }
    // Without the last three arguments the value is 1.0 and both extras are the bits of 0.0.
    scenario_builder &configure(int32_t board, int32_t channel, int32_t mode, int32_t param,
                                uint32_t value = ONE, uint32_t extra_1 = 0, uint32_t extra_2 = 0) {
        step call = with(step_kind::configure_channel, board, channel);
        call.mode = mode;
        call.mode_param = param;
        call.mode_value = value;
        call.extra_value_1 = extra_1;
        call.extra_value_2 = extra_2;
        return then(call);
    }
    // Appends two steps, one for each of the two status queries on the same channel.
    scenario_builder &status(int32_t board, int32_t channel) {
        then(with(step_kind::get_status, board, channel));
        return then(with(step_kind::isready, board, channel));
    }
    scenario_builder &count(int32_t board, int32_t channel) {
        return then(with(step_kind::get_count, board, channel));
    }
    scenario_builder &start(int32_t board, int32_t channel, int32_t param = -1) {
        step call = with(step_kind::start, board, channel);
        call.mode_param = param;
        return then(call);
    }
    scenario_builder &step_channel(int32_t board, int32_t channel, bool null_slot = false) {
        step call = with(step_kind::auto_count_channel, board, channel);
        call.null_slot = null_slot;
        return then(call);
    }
    scenario_builder &step_board(int32_t board, bool null_slot = false) {
        step call = with(step_kind::auto_counts_board, board);
        call.null_slot = null_slot;
        return then(call);
    }
    scenario_builder &notify(uint32_t reason) {
        step call = with(step_kind::loader_notification);
        call.reason = reason;
        return then(call);
    }
    scenario_builder &wait(uint32_t milliseconds) {
        step call = with(step_kind::advance_clock);
        call.milliseconds = milliseconds;
        return then(call);
    }
    // Offsets follow the layout of set_channel: channel 1 occupies 4 to 7, so offset 7 is its
    // status byte.
    scenario_builder &set_port(uint8_t device, uint8_t offset, uint8_t byte) {
        step call = with(step_kind::set_port_byte);
        call.device = device;
        call.offset = offset;
        call.byte = byte;
        return then(call);
    }
    // Every channel of `boards` boards configured in one of the four modes and run once by
    // hand and once automatically.
    scenario_builder &exercise(int32_t boards) {
        // Each board takes 21 steps: five for each of its four channels, then one for the whole
        // board. exercise(8) therefore appends 168, which counts towards the room for steps.
        for (int32_t board = 0; board < boards; ++board) {
            for (int32_t channel = 0; channel < 4; ++channel) {
                // Shifting by the board number gives a channel a different mode on neighbouring
                // boards: board 0 gets 1, 2, 3, 4 and board 1 gets 2, 3, 4, 1.
                const int32_t mode = 1 + (board + channel) % 4;
                // Mode 2 gets parameter 25 and value 0.5. The other modes get 1, 6, 11 or 16 by
                // channel, with value 50.
                configure(board, channel, mode, mode == 2 ? 25 : 1 + channel * 5,
                          mode == 2 ? HALF : FIFTY);
                start(board, channel);
                status(board, channel);
                count(board, channel);
            }
            step_board(board);
        }
        return *this;
    }

    // The reference points into the builder's own scenario and is valid only while the builder
    // lives.
    const scenario &built() const { return *run_; }

private:
    static step with(step_kind kind, int32_t board = 0, int32_t channel = 0) {
        step call;
        call.kind = kind;
        call.board = board;
        call.channel = channel;
        return call;
    }

    std::unique_ptr<scenario> run_;
};

// Four bytes per channel: the count's low 24 bits, lowest byte first, then the status. A count of
// 0x332211 on channel 0 puts 0x11, 0x22, 0x33 at offsets 0 to 2; bits above the 24th are dropped.
void set_channel(device_description &device, int channel, uint8_t status, uint32_t count) {
    device.ports.value[4 * channel + 0] = static_cast<uint8_t>(count);
    device.ports.value[4 * channel + 1] = static_cast<uint8_t>(count >> 8);
    device.ports.value[4 * channel + 2] = static_cast<uint8_t>(count >> 16);
    device.ports.value[4 * channel + 3] = status;
}

scenario_builder three_boards_every_mode() {
    scenario_builder run;
    for (uint32_t index = 0; index < 3; ++index) {
        // The registers are spaced 0x100 apart, giving 0xE001, 0xE101 and 0xE201, so the boards'
        // port windows do not overlap.
        device_description &board = run.add_device(counter_board(index, 0xE001 + 0x100 * index));
        set_channel(board, 0, READY, 0x332211);
        set_channel(board, 1, 0x7F, 0x000100);
        set_channel(board, 2, 0xFF, 0xFFFFFF);
        set_channel(board, 3, 0x00, 0);
    }
    // The count says how many entries of clock_steps are in use, so the two are set together.
    run.bus().clock_step_count = 1;
    run.bus().clock_steps[0] = 7;
    // Channel 1 of board 0 and channel 0 of board 1 are both left in mode 2 by exercise, so these
    // starts give mode 2 channels the parameters 16, 17 and 24 instead of the configured 25.
    run.exercise(3).start(0, 1, 16).start(0, 1, 17).start(1, 0, 24).discover().exercise(1);
    return run;
}

scenario_builder windows_at_the_top_of_port_space() {
    scenario_builder run;
    // In a PCI port register the low two bits are not part of the address. 0xFFF1 means base
    // 0xFFF0, whose sixteen bytes end exactly at 0xFFFF; 0xFFF5 means 0xFFF4, whose last four
    // bytes lie beyond it. The last entry has a base above 16 bits altogether.
    const uint32_t windows[] = {0xFFF1, 0xFFF5, 0xFFF9, 0xFFFD, 0xFFFF, 0xFFFFFFF3};
    for (uint32_t index = 0; index < 6; ++index) {
        device_description &board = run.add_device(counter_board(index, windows[index]));
        for (int channel = 0; channel < 4; ++channel) {
            // The channel number in the low bits makes each status byte distinct, from 0x80 to
            // 0x83.
            set_channel(board, channel, READY | static_cast<uint8_t>(channel), 0x0A0B0C);
        }
    }
    run.exercise(6);
    return run;
}

scenario_builder count_that_never_holds_still() {
    scenario_builder run;
    device_description &board = run.add_device(counter_board(3, 0xE001));
    set_channel(board, 0, READY, 0x123456);
    set_channel(board, 1, READY, 0x010203);
    // One bit per port offset: bit 0 is offset 0 and bit 5 is offset 5.
    board.ports.moving = 0x0001 | 0x0020; // channel 0 byte 0, channel 1 byte 1
    board.ports.step = 1;
    board.ports.move_reads = 255;
    // Each moving channel is read both by a direct count and by an automatic step.
    run.configure(0, 0, 1, 3).count(0, 0).step_channel(0, 0).configure(0, 1, 3, 9).count(0, 1);
    run.step_board(0).wait(25).step_board(0);
    return run;
}

scenario_builder torn_readings_that_settle() {
    scenario_builder run;
    device_description &board = run.add_device(counter_board(1, 0x2001));
    set_channel(board, 2, READY, 0x00FF00);
    // Bits 8 to 10 are offsets 8 to 10, as channel 2 starts at 4 * 2; its status byte at offset 11
    // stays still.
    board.ports.moving = 0x0700; // all three count bytes of channel 2
    board.ports.step = 3;
    board.ports.move_reads = 9;
    // Both ways of reading are repeated, so that a later reading can be compared with an earlier
    // one on the same channel.
    run.configure(0, 2, 4, 16, NINETY_NINE).count(0, 2).count(0, 2);
    run.step_channel(0, 2).step_channel(0, 2);
    return run;
}

scenario_builder failing_sdk_everywhere() {
    scenario_builder run;
    run.bus().count_search = {0b0000001, 0x201};
    for (uint32_t index = 0; index < 5; ++index) {
        device_description &board = run.add_device(counter_board(index, 0xC001 + 0x40 * index));
        set_channel(board, 0, READY, 0x040506);
        board.ports.failing = 0x000F;
        // Each board has a different bit set, from 1 on the first to 16 on the fifth, so their
        // read failures do not coincide.
        board.ports.read_failures = {static_cast<uint8_t>(1U << index), 0};
    }
    // Four devices each get a failure script for a different call; the fifth has only its port
    // read failures. The scripts for the count search, port writes and closes belong to the whole
    // bus.
    run.bus().devices[0].find = {0b0000010, 0xFFFFFFFF};
    run.bus().devices[1].subsystem_read = {0b0000010, 513};
    run.bus().devices[2].bar2_read = {0b0000100, 0x10200};
    run.bus().devices[3].open = {0b0000010, 0x80000200};
    run.bus().port_write = {0b0101010, 1};
    run.bus().close = {0b1111111, 0x201};
    // Discovery is repeated before, between and after use, so the scripted failures meet both a
    // fresh table and one already in use.
    run.discover().discover().discover().exercise(3).discover().exercise(2);
    return run;
}

scenario_builder more_boards_than_the_table_holds() {
    scenario_builder run;
    for (uint32_t index = 0; index < 12; ++index) {
        device_description &board = run.add_device(counter_board(index, 0x1001 + 0x10 * index));
        // The count equals the device's index, so a reading from channel 1 shows which device
        // answered.
        set_channel(board, 1, READY, index);
    }
    run.bus().devices[4].open = {0b0000001, 0x202};
    // Board 7 is the last that exercise(8) addresses; after another discovery its last channel is
    // set up and stepped again.
    run.exercise(8).discover().configure(7, 3, 1, 1).step_channel(7, 3);
    return run;
}

scenario_builder a_bus_that_is_not_all_counter_boards() {
    scenario_builder run;
    device_description other_vendor = counter_board(0, 0xD001);
    // The descriptions are changed before add_device copies them; changing these locals afterwards
    // would not reach the bus.
    other_vendor.vendor_id = 0x10B6;
    device_description other_subsystem = counter_board(1, 0xD101);
    other_subsystem.subsystem_register = 0x2497FFFF;
    // In a PCI base address register a clear lowest bit means memory space, so 0xD100 describes no
    // port window, unlike 0xD101 on the device before.
    device_description memory_window = counter_board(2, 0xD100);
    // The lowest bit is set, so this is a port window, but its address has bits above the
    // sixteenth.
    device_description wide_bar = counter_board(3, 0xABCDD103);
    device_description any_vendor_half = counter_board(4, 0xD201);
    // The upper half is one less than in other_subsystem, and the lower half is zero.
    any_vendor_half.subsystem_register = 0x24960000;
    run.add_device(other_vendor);
    run.add_device(other_subsystem);
    run.add_device(memory_window);
    run.add_device(wide_bar);
    run.add_device(any_vendor_half);
    run.bus().devices[1].slot = 0; // shares bus and slot with the first device
    run.exercise(2).discover();
    return run;
}

scenario_builder index_handed_back_by_the_search() {
    scenario_builder run;
    for (uint32_t index = 0; index < 7; ++index) {
        run.add_device(counter_board(index, 0x3001 + 0x20 * index));
    }
    model::bus_description &bus = run.bus();
    // Must match the number of entries filled in below.
    bus.index_rewrite_count = 4;
    bus.index_rewrites[0] = {model::index_rewrite_kind::keep, 0};
    // The largest signed step: added to index 1 it gives 0x80000000, which reads as the most
    // negative index.
    bus.index_rewrites[1] = {model::index_rewrite_kind::raise_by, 0x7FFFFFFF};
    bus.index_rewrites[2] = {model::index_rewrite_kind::lower_by, 2};
    bus.index_rewrites[3] = {model::index_rewrite_kind::set_to, 0x80000000};
    run.discover().discover().exercise(2);
    return run;
}

// Found by the fuzzer: after the most negative index came back from a search, the walk wrapped
// round to index 2^31 - 1 and went on upwards.
scenario_builder regression_most_negative_index_handed_back() {
    scenario_builder run;
    for (uint32_t index = 0; index < 4; ++index) {
        run.add_device(counter_board(index, 0x3001 + 0x20 * index));
    }
    // A single rewrite keeps the case small: nothing else disturbs the search.
    run.bus().index_rewrite_count = 1;
    run.bus().index_rewrites[0] = {model::index_rewrite_kind::set_to, 0x80000000};
    run.discover().exercise(1);
    return run;
}

scenario_builder counts_that_lie() {
    scenario_builder run;
    for (uint32_t index = 0; index < 3; ++index) {
        run.add_device(counter_board(index, 0x4001 + 0x20 * index));
    }
    // The override counts only with this flag set. It announces nine boards where three exist,
    // leaving indexes 3 to 8 without a device.
    run.bus().count_overridden = true;
    run.bus().count_override = 9;
    run.exercise(3).discover();
    return run;
}

scenario_builder clock_across_the_wrap() {
    scenario_builder run;
    device_description &board = run.add_device(counter_board(0, 0x5001));
    // Both channels start with a status byte of zero; channel 1 gets READY only later, through
    // set_port.
    set_channel(board, 0, 0x00, 7);
    set_channel(board, 1, 0x00, 7);
    // Sixteen milliseconds before the 32-bit tick count wraps to 0.
    run.bus().clock_start = 0xFFFFFFF0;
    run.bus().clock_step_count = 2;
    run.bus().clock_steps[0] = 0;
    run.bus().clock_steps[1] = 1;
    // The wait of 19 crosses the wrap, so a later tick is numerically smaller than an earlier one;
    // elapsed time comes out right only by unsigned subtraction.
    run.configure(0, 0, 1, 1).step_channel(0, 0).step_channel(0, 0).wait(19).step_channel(0, 0);
    // The last wait is 2^31 milliseconds, an elapsed time that turns negative if it is read as
    // signed.
    run.wait(1).step_channel(0, 0).wait(2).step_channel(0, 0).start(0, 1).wait(0x80000000);
    // 0xFFFFFFEC is 2^32 - 20, a full turn of the clock less 20 milliseconds.
    run.step_channel(0, 1).start(0, 1).wait(0xFFFFFFEC).step_channel(0, 1);
    // 0x00800000 is the smallest normal single-precision number, so the value is positive but as
    // near zero as a normal one can be.
    run.configure(0, 1, 2, 24, 0x00800000).step_channel(0, 1).set_port(0, 7, READY);
    // 0x7FFFFFFF is the longest wait that is still positive when read as signed.
    run.step_channel(0, 1).wait(0x7FFFFFFF).step_board(0);
    return run;
}

scenario_builder refusals_and_odd_arguments() {
    scenario_builder run;
    run.add_device(counter_board(0, 0x6001));
    run.add_device(counter_board(1, 0x6101));
    // With two boards of four channels, these are the first channel past the end, the first board
    // past the end and a negative board.
    run.configure(0, 4, 1, 1).configure(2, 0, 1, 1).configure(-1, 0, 1, 1);
    // Just outside modes 1 to 4 on both sides, and a negative one.
    run.configure(0, 0, 0, 1).configure(0, 0, 5, 1).configure(0, 0, -1, 1);
    // Parameters are swapped about: 16 goes with mode 2 and 17 with mode 1, where exercise gives
    // mode 2 a 25 and the others at most 16.
    run.configure(0, 0, 2, 16, HALF).configure(0, 0, 1, 17).configure(0, 0, 1, 5, QUIET_NAN);
    run.configure(0, 0, 1, 5, ONE, SIGNALLING_NAN).configure(0, 0, 1, 5, ONE, 0, QUIET_NAN);
    // The largest subnormal number and negative zero, both just below the smallest normal positive
    // value.
    run.configure(0, 0, 2, 25, 0x007FFFFF).configure(0, 0, 2, 25, 0x80000000);
    // Infinities of both signs as extras, then the next representable number above 99.
    run.configure(0, 0, 1, 5, ONE, INFINITE, 0xFF800000).configure(0, 0, 1, 5, 0x42C60001);
    // No configure call in this seed names channel 1 of board 0, so these steps meet a channel
    // that was never set up.
    run.status(0, 1).count(0, 1).start(0, 1, 5).step_channel(0, 1).step_channel(0, 0, true);
    run.step_board(2).step_board(0, true).step_board(-1).step_board(0);
    run.start(0, 0, 16).start(0, 0, 24).start(0, 0, -1).start(0, 0, 0x7FFFFFFF);
    // For a Windows library, 2 and 3 are thread attach and detach and 1 is process attach; 7 and
    // 0xFFFFFFFF are none of the defined reasons. The status query then shows what state is left
    // after them.
    run.notify(2).notify(3).notify(7).notify(0xFFFFFFFF).notify(1).status(0, 0);
    // The extremes of the index type catch arithmetic on an index before its range check. Reason 0
    // ends the run, so the calls to be compared come before it.
    run.count(INT32_MIN, 0).count(0, INT32_MAX).notify(0).discover();
    return run;
}

scenario_builder an_sdk_that_writes_where_it_need_not() {
    scenario_builder run;
    for (uint32_t index = 0; index < 3; ++index) {
        device_description &board = run.add_device(counter_board(index, 0x7001 + 0x40 * index));
        board.quirks = 0x0F;
        set_channel(board, 0, READY, 0x00ABCD);
        board.ports.failing = 0x0009;
        board.ports.read_failures = {0b0010101, 0};
    }
    run.bus().devices[1].find = {0b0000001, 0x201};
    run.bus().devices[2].open = {0b0000001, 0x201};
    // Two above this base wraps to 0 in 32 bits, so handle values may lie at both ends of the
    // range.
    run.bus().handle_base = 0xFFFFFFFE;
    run.exercise(2).discover().exercise(3);
    return run;
}

// The folder must already exist, since opening a stream creates the file but no directories.
// Binary mode keeps bytes equal to a newline from being translated on Windows.
void write_seed(const std::string &folder, const std::string &name, const scenario &run) {
    const std::vector<uint8_t> bytes = fuzzing::encode(run);
    std::ofstream file(folder + "/" + name, std::ios::binary);
    file.write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    printf("%-48s %zu bytes, %d steps\n", name.c_str(), bytes.size(), run.step_count);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Each name becomes a file name, so it must be unique or a later seed overwrites an earlier
    // one. A new seed function is written out only once it is listed here.
    const std::pair<const char *, std::function<scenario_builder()>> seeds[] = {
        {"seed-three-boards-every-mode", three_boards_every_mode},
        {"seed-windows-at-the-top-of-port-space", windows_at_the_top_of_port_space},
        {"seed-count-that-never-holds-still", count_that_never_holds_still},
        {"seed-torn-readings-that-settle", torn_readings_that_settle},
        {"seed-failing-sdk-everywhere", failing_sdk_everywhere},
        {"seed-more-boards-than-the-table-holds", more_boards_than_the_table_holds},
        {"seed-a-bus-that-is-not-all-counter-boards", a_bus_that_is_not_all_counter_boards},
        {"seed-index-handed-back-by-the-search", index_handed_back_by_the_search},
        {"seed-counts-that-lie", counts_that_lie},
        {"regression-most-negative-index-handed-back", regression_most_negative_index_handed_back},
        {"seed-clock-across-the-wrap", clock_across_the_wrap},
        {"seed-refusals-and-odd-arguments", refusals_and_odd_arguments},
        {"seed-an-sdk-that-writes-where-it-need-not", an_sdk_that_writes_where_it_need_not},
    };
    for (const auto &[name, build] : seeds) {
        // The temporary builder lives until the end of this full expression, so the reference from
        // built() stays valid throughout write_seed.
        write_seed(argv[1], name, build().built());
    }
    return 0;
}
