/* SPDX-License-Identifier: MIT */
// A simulated PCI bus as an object, for test programs that link the test bed in: as many buses
// as a test wants, each described in the test bed's dialect of the bus language (README.md
// beside this file), each with its own clock, faults, counters and record of calls. The six SDK
// operations and the test clock's GetTickCount (the zelk_sim_clock library) answer from the bus
// attached to them.
//
//     zelk_sim::bus bus("board 0xE000 1000 0 0 0\n");
//     const zelk_sim::attachment attached(bus);
//     bus.use_virtual_clock(0);
//     ... zelk calls ...
//     EXPECT_EQ(bus.port_writes(), 1U);
//
// Every function is safe to call while another thread makes SDK calls on the bus.
#ifndef ZELK_TESTBED_BUS_OBJECT_H
#define ZELK_TESTBED_BUS_OBJECT_H

#include "call_record.h"
#include "simulator/sim_control.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk_sim {

struct testbed_bus;

// A description or statement the bus refuses: "line N: ..." as the language's messages say.
class bus_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class bus {
public:
    // The default bus: two boards, one 9050 bridge that is no counter board and one device of
    // another vendor.
    bus();
    // The bus `description` describes; throws bus_error when it does not parse or fit.
    explicit bus(const std::string &description);
    bus(const bus &) = delete;
    bus &operator=(const bus &) = delete;
    ~bus(); // detaches it first when it is attached

    // Replaces everything with the bus `description` describes, as a new bus would be, except
    // that the handle numbers go on; throws bus_error, leaving the bus empty, on an error.
    void load(const std::string &description);

    // Every statement but those of devices, applied to the bus as it runs (`fault open 2`,
    // `fault ready-stuck 0 1 set`, `rate * * ramp 0 1000 50`, `port 0 1 3 0x80`, `quirk
    // high-bits-on-read`, `clock steps 7`); a statement of a device is refused. "fault ... off"
    // is not a statement: clear_faults() takes every fault, quirk and scripted answer away.
    void apply(const std::string &statements);
    void clear_faults();

    int32_t board_count() const;
    int32_t device_count() const;
    int32_t board_index(int32_t board) const;   // its SDK device index, -1 for no such board
    int32_t board_io_base(int32_t board) const; // -1 for no such board

    // A channel's input rate; board or channel -1 for every one. false for no such channel
    // or a rate above the simulator's highest.
    bool set_rate(int32_t board, int32_t channel, uint32_t pulses_per_second);
    uint32_t rate(int32_t board, int32_t channel) const;
    uint64_t channel_starts(int32_t board, int32_t channel) const;
    int32_t last_control(int32_t board, int32_t channel) const; // -1 before the first

    // The clock: the real monotonic clock by default, or a virtual one that moves only when
    // advanced, by the access time of each port access, and by the tick step of each tick read.
    void use_virtual_clock(uint32_t start_ticks);
    void use_real_clock();
    bool clock_is_virtual() const;
    void advance_us(uint64_t microseconds); // virtual clock only; ignored on the real one
    void advance_ms(uint32_t milliseconds);
    void set_access_time_ns(uint32_t nanoseconds);
    void set_tick_step_ms(uint32_t milliseconds); // as `clock steps MS`; 0: no step
    uint32_t ticks() const; // as GetTickCount answers it, without recording a read

    int32_t open_handles() const;
    uint64_t failed_closes() const;
    uint64_t port_reads() const;
    uint64_t port_writes() const;
    uint64_t stray_accesses(int32_t kind = ZELK_SIM_STRAY_ANY) const; // ZELK_SIM_STRAY_*
    void clear_counters();

    // The record of calls: off until started; starting clears what it held.
    void start_recording();
    void stop_recording();
    std::vector<call_record> recorded() const;
    std::vector<std::string> trace() const; // recorded(), described
    void clear_record();

    testbed_bus &state() { return *state_; }

private:
    std::unique_ptr<testbed_bus> state_;
};

// Attaches a bus to the six SDK operations and GetTickCount for the attachment's life, and
// puts back the bus that was attached before.
class attachment {
public:
    explicit attachment(bus &attached);
    attachment(const attachment &) = delete;
    attachment &operator=(const attachment &) = delete;
    ~attachment();

private:
    testbed_bus *previous_;
};

} // namespace zelk_sim

#endif
