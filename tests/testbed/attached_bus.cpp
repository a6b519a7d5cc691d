// SPDX-License-Identifier: MIT
#include "attached_bus.h"

#include <atomic>

namespace zelk_sim {

namespace {

constexpr int64_t NS_PER_MS = 1000000;

std::atomic<testbed_bus *> attached{nullptr};

} // namespace

void attach_bus(testbed_bus *bus) {
    attached.store(bus);
}

testbed_bus *attached_bus() {
    return attached.load();
}

held_bus::held_bus() : bus_(attached.load()) {
    if (bus_ != nullptr) {
        lock_ = std::unique_lock<std::recursive_mutex>(bus_->simulated.mutex);
    }
}

uint32_t read_attached_ticks() {
    const held_bus bus;
    if (!bus) {
        return 0;
    }
    call_record call;
    call.kind = call_kind::tick;
    call.value = bus->clock.ticks();
    record_call(*bus, call);
    if (!bus->tick_steps.empty() && bus->clock.is_virtual()) {
        const uint32_t step = bus->tick_steps[bus->next_tick_step];
        bus->next_tick_step = (bus->next_tick_step + 1) % bus->tick_steps.size();
        bus->clock.advance(static_cast<int64_t>(step) * NS_PER_MS);
    }
    return call.value;
}

} // namespace zelk_sim
