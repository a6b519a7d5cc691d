/* SPDX-License-Identifier: MIT */
// The bus the test bed's six SDK operations and its tick count answer from. The SDK is a set of
// free C functions with no context, so one bus at a time is attached to them: in the test bed's
// PlxApi the bus it serves, in a test program whichever bus object the test attached.
#ifndef ZELK_TESTBED_ATTACHED_BUS_H
#define ZELK_TESTBED_ATTACHED_BUS_H

#include "testbed_bus.h"

#include <cstdint>
#include <mutex>

namespace zelk_sim {

// Attaches `bus` (nullptr: none). Attach and detach while no SDK call is running.
void attach_bus(testbed_bus *bus);
testbed_bus *attached_bus();

// The attached bus, locked for the length of one call; false when none is attached.
class held_bus {
public:
    held_bus();
    explicit operator bool() const { return bus_ != nullptr; }
    testbed_bus &operator*() const { return *bus_; }
    testbed_bus *operator->() const { return bus_; }

private:
    testbed_bus *bus_;
    std::unique_lock<std::recursive_mutex> lock_;
};

// One read of the attached bus's millisecond tick count, recorded as a call; 0 with no bus.
uint32_t read_attached_ticks();

} // namespace zelk_sim

#endif
