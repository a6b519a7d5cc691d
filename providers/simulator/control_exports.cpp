// SPDX-License-Identifier: MIT
// The control functions libPlxApi exports (sim_control.h), over the bus it serves.
#include "environment_bus.h"
#include "sim_control.h"

#include <cstring>
#include <mutex>

namespace {

constexpr int64_t NS_PER_US = 1000;

using zelk_sim::simulated_bus;

// The served bus, locked for one call.
class served_bus {
public:
    served_bus() : bus_(zelk_sim::environment_bus()), lock_(bus_.mutex) {}
    simulated_bus *operator->() const { return &bus_; }
    simulated_bus &operator*() const { return bus_; }

private:
    simulated_bus &bus_;
    std::lock_guard<std::recursive_mutex> lock_;
};

void copy_message(const std::string &text, char *message, size_t message_size) {
    if (message == nullptr || message_size == 0) {
        return;
    }
    const size_t length = text.size() < message_size - 1 ? text.size() : message_size - 1;
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
}

} // namespace

extern "C" {

void zelk_sim_reset(void) {
    const served_bus bus;
    std::string unused;
    (void)zelk_sim::build_bus(*bus, zelk_sim::default_bus(zelk_sim::DEFAULT_BOARDS), unused);
    bus->config_error.clear();
}

int32_t zelk_sim_load_config(const char *text, char *message, size_t message_size) {
    const served_bus bus;
    std::string error;
    const bool loaded = zelk_sim::load_text(*bus, text != nullptr ? text : "", error);
    bus->config_error = loaded ? "" : error;
    copy_message(error, message, message_size);
    return loaded ? 1 : 0;
}

int32_t zelk_sim_apply(const char *text, char *message, size_t message_size) {
    const served_bus bus;
    std::string error;
    const bool applied = zelk_sim::apply_text(*bus, text != nullptr ? text : "", error);
    copy_message(error, message, message_size);
    return applied ? 1 : 0;
}

int32_t zelk_sim_reload_environment(void) {
    const served_bus bus;
    return zelk_sim::build_bus_from_environment(*bus) ? 1 : 0;
}

const char *zelk_sim_config_error(void) {
    const served_bus bus;
    return bus->config_error.c_str();
}

int32_t zelk_sim_board_count(void) {
    const served_bus bus;
    return static_cast<int32_t>(bus->boards.size());
}

int32_t zelk_sim_set_rate(int32_t board, int32_t channel, uint32_t pulses_per_second) {
    const served_bus bus;
    return zelk_sim::set_input_rate(*bus, board, channel, pulses_per_second) ? 1 : 0;
}

uint64_t zelk_sim_channel(int32_t board, int32_t channel, int32_t figure) {
    const served_bus bus;
    const zelk_sim::counter_channel *found = zelk_sim::channel_at(*bus, board, channel);
    if (found == nullptr) {
        return 0;
    }
    switch (figure) {
    case ZELK_SIM_CHANNEL_RATE:
        return found->rate;
    case ZELK_SIM_CHANNEL_STARTS:
        return found->starts;
    case ZELK_SIM_CHANNEL_LAST_CONTROL:
        return static_cast<uint64_t>(static_cast<int64_t>(found->last_control));
    default:
        return 0;
    }
}

uint32_t zelk_sim_gate_us(uint32_t control_byte) {
    return zelk_sim::gate_us(control_byte);
}

void zelk_sim_use_virtual_clock(uint32_t start_ticks) {
    const served_bus bus;
    bus->clock.use_virtual(start_ticks);
}

void zelk_sim_use_real_clock(void) {
    const served_bus bus;
    bus->clock.use_real();
}

int32_t zelk_sim_advance_us(uint64_t microseconds) {
    const served_bus bus;
    if (!bus->clock.is_virtual()) {
        return 0;
    }
    bus->clock.advance(static_cast<int64_t>(microseconds) * NS_PER_US);
    return 1;
}

uint32_t zelk_sim_ticks(void) {
    const served_bus bus;
    return bus->clock.ticks();
}

uint64_t zelk_sim_counter(int32_t counter) {
    const served_bus bus;
    switch (counter) {
    case ZELK_SIM_PORT_READS:
        return bus->counters.port_reads;
    case ZELK_SIM_PORT_WRITES:
        return bus->counters.port_writes;
    case ZELK_SIM_FAILED_CLOSES:
        return bus->counters.failed_closes;
    case ZELK_SIM_OPEN_HANDLES:
        return bus->handles.size();
    default:
        return zelk_sim::stray_count(*bus, counter);
    }
}

void zelk_sim_clear_counters(void) {
    const served_bus bus;
    zelk_sim::clear_counters(*bus);
}

} // extern "C"
