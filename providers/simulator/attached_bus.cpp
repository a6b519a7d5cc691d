// SPDX-License-Identifier: MIT
#include "attached_bus.h"

#include <atomic>

namespace zelk_sim {

namespace {

constexpr int64_t NS_PER_MS = 1000000;

std::atomic<simulated_bus *> attached{nullptr};

} // namespace

void attach_bus(simulated_bus *bus) {
    attached.store(bus);
}

simulated_bus *attached_bus() {
    return attached.load();
}

held_bus::held_bus() : bus_(attached.load()) {
    if (bus_ != nullptr) {
        lock_ = std::unique_lock<std::recursive_mutex>(bus_->mutex);
    }
}

uint32_t read_attached_ticks() {
    const held_bus bus;
    if (!bus) {
        return 0;
    }
    call_record call;
    call.kind = call_kind::tick;
    call.value = (*bus).clock.ticks();
    record_call(*bus, call);
    simulated_bus &answering = *bus;
    if (!answering.tick_steps.empty() && answering.clock.is_virtual()) {
        const uint32_t step = answering.tick_steps[answering.next_tick_step];
        answering.next_tick_step = (answering.next_tick_step + 1) % answering.tick_steps.size();
        answering.clock.advance(static_cast<int64_t>(step) * NS_PER_MS);
    }
    return call.value;
}

} // namespace zelk_sim
