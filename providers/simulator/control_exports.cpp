// SPDX-License-Identifier: MIT
// The control functions a PlxApi library exports (sim_control.h), over the bus it serves.
#include "counter_channel.h"
#include "served_bus.h"
#include "sim_control.h"

#include <cstring>
#include <mutex>

namespace {

using zelk_sim::simulated_bus;

// The served bus, locked for one call.
class controlled_bus {
public:
    controlled_bus() : bus_(zelk_sim::served_bus()), lock_(bus_.mutex) {}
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
    const controlled_bus bus;
    std::string unused;
    (void)zelk_sim::load_served_bus("boards " + std::to_string(ZELK_SIM_DEFAULT_BOARDS), unused);
    zelk_sim::served_bus_error().clear();
}

int32_t zelk_sim_load_config(const char *text, char *message, size_t message_size) {
    const controlled_bus bus;
    std::string error;
    const bool loaded = zelk_sim::load_served_bus(text != nullptr ? text : "", error);
    zelk_sim::served_bus_error() = loaded ? "" : error;
    copy_message(error, message, message_size);
    return loaded ? 1 : 0;
}

int32_t zelk_sim_apply(const char *text, char *message, size_t message_size) {
    const controlled_bus bus;
    std::string error;
    const bool applied = zelk_sim::apply_to_served_bus(text != nullptr ? text : "", error);
    copy_message(error, message, message_size);
    return applied ? 1 : 0;
}

int32_t zelk_sim_reload_environment(void) {
    const controlled_bus bus;
    return zelk_sim::reload_served_bus() ? 1 : 0;
}

const char *zelk_sim_config_error(void) {
    const controlled_bus bus;
    return zelk_sim::served_bus_error().c_str();
}

int32_t zelk_sim_board_count(void) {
    const controlled_bus bus;
    return static_cast<int32_t>(bus->boards.size());
}

int32_t zelk_sim_set_rate(int32_t board, int32_t channel, uint32_t pulses_per_second) {
    const controlled_bus bus;
    return zelk_sim::set_input_rate(*bus, board, channel, pulses_per_second) ? 1 : 0;
}

uint64_t zelk_sim_channel(int32_t board, int32_t channel, int32_t figure) {
    const controlled_bus bus;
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

uint64_t zelk_sim_counter(int32_t counter) {
    const controlled_bus bus;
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
    const controlled_bus bus;
    zelk_sim::clear_counters(*bus);
}

} // extern "C"
