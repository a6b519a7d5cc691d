// SPDX-License-Identifier: MIT
// The bus the test bed's PlxApi serves, in the test bed's dialect, attached to the test bed's six
// operations; and the clock functions of testbed_control.h over it.
#include "attached_bus.h"
#include "simulator/served_bus.h"
#include "testbed_control.h"

#include <mutex>

namespace zelk_sim {

namespace {

constexpr int64_t NS_PER_US = 1000;

testbed_bus *served = nullptr;

testbed_bus &served_testbed() {
    if (served == nullptr) {
        served = new testbed_bus;
        reload_served_bus();
        attach_bus(served);
    }
    return *served;
}

// Read at load, as the simulator's own bus is, so a bad value is reported at once.
const bool built_at_load = (served_testbed(), true);

// Freed by the library's finalizer, after those of the libraries that need it (libzelk.so
// closes its boards through the bus in its own).
__attribute__((destructor)) void free_the_bus() {
    if (served == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::recursive_mutex> held(served->simulated.mutex);
        attach_bus(nullptr);
    }
    delete served;
    served = nullptr;
}

// The served bus, locked for one call.
class clocked_bus {
public:
    clocked_bus() : bus_(served_testbed()), lock_(bus_.simulated.mutex) {}
    testbed_bus *operator->() const { return &bus_; }

private:
    testbed_bus &bus_;
    std::lock_guard<std::recursive_mutex> lock_;
};

} // namespace

simulated_bus &served_bus() {
    return served_testbed().simulated;
}

bool load_served_bus(const std::string &text, std::string &error) {
    return load_testbed_text(served_testbed(), text, error);
}

bool apply_to_served_bus(const std::string &text, std::string &error) {
    return apply_testbed_text(served_testbed(), text, error);
}

} // namespace zelk_sim

extern "C" {

void zelk_sim_use_virtual_clock(uint32_t start_ticks) {
    const zelk_sim::clocked_bus bus;
    bus->clock.use_virtual(start_ticks);
}

void zelk_sim_use_real_clock(void) {
    const zelk_sim::clocked_bus bus;
    bus->clock.use_real();
}

int32_t zelk_sim_advance_us(uint64_t microseconds) {
    const zelk_sim::clocked_bus bus;
    if (!bus->clock.is_virtual()) {
        return 0;
    }
    bus->clock.advance(static_cast<int64_t>(microseconds) * zelk_sim::NS_PER_US);
    return 1;
}

uint32_t zelk_sim_ticks(void) {
    const zelk_sim::clocked_bus bus;
    return bus->clock.ticks();
}

} // extern "C"
