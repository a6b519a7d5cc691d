// SPDX-License-Identifier: MIT
#include "bus.h"

#include "attached_bus.h"
#include "testbed_bus.h"

#include <mutex>

namespace zelk_sim {

namespace {

constexpr int64_t NS_PER_US = 1000;
constexpr int64_t US_PER_MS = 1000;

using held = std::lock_guard<std::recursive_mutex>;

const counter_board *board_of(const testbed_bus &bus, int32_t board) {
    const simulated_bus &state = bus.simulated;
    if (board < 0 || static_cast<size_t>(board) >= state.boards.size()) {
        return nullptr;
    }
    return &state.boards[static_cast<size_t>(board)];
}

} // namespace

bus::bus() : state_(std::make_unique<testbed_bus>()) {
    testbed_description described;
    described.bus = default_bus(DEFAULT_BOARDS);
    std::string unused;
    (void)build_testbed_bus(*state_, described, unused);
}

bus::bus(const std::string &description) : state_(std::make_unique<testbed_bus>()) {
    load(description);
}

bus::~bus() {
    if (attached_bus() == state_.get()) {
        attach_bus(nullptr);
    }
}

void bus::load(const std::string &description) {
    const held lock(state_->simulated.mutex);
    std::string error;
    if (!load_testbed_text(*state_, description, error)) {
        throw bus_error(error);
    }
}

void bus::apply(const std::string &statements) {
    const held lock(state_->simulated.mutex);
    std::string error;
    if (!apply_testbed_text(*state_, statements, error)) {
        throw bus_error(error);
    }
}

void bus::clear_faults() {
    const held lock(state_->simulated.mutex);
    clear_testbed_faults(*state_);
}

int32_t bus::board_count() const {
    const held lock(state_->simulated.mutex);
    return static_cast<int32_t>(state_->simulated.boards.size());
}

int32_t bus::device_count() const {
    const held lock(state_->simulated.mutex);
    return static_cast<int32_t>(state_->simulated.devices.size());
}

int32_t bus::board_index(int32_t board) const {
    const held lock(state_->simulated.mutex);
    const counter_board *found = board_of(*state_, board);
    return found != nullptr ? found->device_index : -1;
}

int32_t bus::board_io_base(int32_t board) const {
    const held lock(state_->simulated.mutex);
    const counter_board *found = board_of(*state_, board);
    return found != nullptr ? found->io_base : -1;
}

bool bus::set_rate(int32_t board, int32_t channel, uint32_t pulses_per_second) {
    const held lock(state_->simulated.mutex);
    return set_input_rate(state_->simulated, board, channel, pulses_per_second);
}

uint32_t bus::rate(int32_t board, int32_t channel) const {
    const held lock(state_->simulated.mutex);
    const counter_channel *found = channel_at(state_->simulated, board, channel);
    return found != nullptr ? found->rate : 0;
}

uint64_t bus::channel_starts(int32_t board, int32_t channel) const {
    const held lock(state_->simulated.mutex);
    const counter_channel *found = channel_at(state_->simulated, board, channel);
    return found != nullptr ? found->starts : 0;
}

int32_t bus::last_control(int32_t board, int32_t channel) const {
    const held lock(state_->simulated.mutex);
    const counter_channel *found = channel_at(state_->simulated, board, channel);
    return found != nullptr ? found->last_control : -1;
}

void bus::use_virtual_clock(uint32_t start_ticks) {
    const held lock(state_->simulated.mutex);
    state_->clock.use_virtual(start_ticks);
}

void bus::use_real_clock() {
    const held lock(state_->simulated.mutex);
    state_->clock.use_real();
}

bool bus::clock_is_virtual() const {
    const held lock(state_->simulated.mutex);
    return state_->clock.is_virtual();
}

void bus::advance_us(uint64_t microseconds) {
    const held lock(state_->simulated.mutex);
    if (state_->clock.is_virtual()) {
        state_->clock.advance(static_cast<int64_t>(microseconds) * NS_PER_US);
    }
}

void bus::advance_ms(uint32_t milliseconds) {
    advance_us(static_cast<uint64_t>(milliseconds) * US_PER_MS);
}

void bus::set_access_time_ns(uint32_t nanoseconds) {
    const held lock(state_->simulated.mutex);
    state_->access_time_ns = nanoseconds;
}

void bus::set_tick_step_ms(uint32_t milliseconds) {
    const held lock(state_->simulated.mutex);
    state_->tick_steps.clear();
    if (milliseconds != 0) {
        state_->tick_steps.push_back(milliseconds);
    }
    state_->next_tick_step = 0;
}

uint32_t bus::ticks() const {
    const held lock(state_->simulated.mutex);
    return state_->clock.ticks();
}

int32_t bus::open_handles() const {
    const held lock(state_->simulated.mutex);
    return static_cast<int32_t>(state_->simulated.handles.size());
}

uint64_t bus::failed_closes() const {
    const held lock(state_->simulated.mutex);
    return state_->simulated.counters.failed_closes;
}

uint64_t bus::port_reads() const {
    const held lock(state_->simulated.mutex);
    return state_->simulated.counters.port_reads;
}

uint64_t bus::port_writes() const {
    const held lock(state_->simulated.mutex);
    return state_->simulated.counters.port_writes;
}

uint64_t bus::stray_accesses(int32_t kind) const {
    const held lock(state_->simulated.mutex);
    return stray_count(state_->simulated, kind);
}

void bus::clear_counters() {
    const held lock(state_->simulated.mutex);
    clear_testbed_counters(*state_);
}

void bus::start_recording() {
    const held lock(state_->simulated.mutex);
    state_->record.clear();
    state_->recording = true;
}

void bus::stop_recording() {
    const held lock(state_->simulated.mutex);
    state_->recording = false;
}

std::vector<call_record> bus::recorded() const {
    const held lock(state_->simulated.mutex);
    return state_->record;
}

std::vector<std::string> bus::trace() const {
    const held lock(state_->simulated.mutex);
    std::vector<std::string> lines;
    lines.reserve(state_->record.size());
    for (const call_record &call : state_->record) {
        lines.push_back(describe(call));
    }
    return lines;
}

void bus::clear_record() {
    const held lock(state_->simulated.mutex);
    state_->record.clear();
}

attachment::attachment(bus &attached) : previous_(attached_bus()) {
    attach_bus(&attached.state());
}

attachment::~attachment() {
    attach_bus(previous_);
}

} // namespace zelk_sim
