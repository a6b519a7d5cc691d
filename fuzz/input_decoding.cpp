// SPDX-License-Identifier: MIT
#include "input_decoding.h"

#include <iterator>

namespace fuzzing {

namespace {

using model::bus_description;
using model::device_description;
using model::port_program;
using model::status_pattern;

// Values worth meeting often; a table's tag below RAW_MARKER picks an entry (modulo the
// table's size), RAW_MARKER and above mean four raw bytes follow.
constexpr uint8_t RAW_MARKER = 0xF0;

constexpr uint32_t VENDOR_IDS[] = {0x10B5, 0x10B5, 0x10B5, 0x10B6, 0xFFFF, 0x9050, 0, SDK_ANY};
constexpr uint32_t DEVICE_IDS[] = {0x9050, 0x9050, 0x9050, 0x9054, 0x9051, 0x10B5, 0, SDK_ANY};
constexpr uint32_t SUBSYSTEM_VALUES[] = {0x249610B5, 0x249610B5, 0x24960000, 0x2496FFFF, 0x249710B5,
                                         0x2495FFFF, 0x962410B5, 0x00002496, 0xFFFFFFFF};
// Register 0x18: I/O windows, some with bit 1 or bits 16 to 31 set, some near port 0xFFFF
// where channel blocks would run past it, and memory windows (bit 0 clear).
constexpr uint32_t BAR2_VALUES[] = {0x0000E001, 0x0000E001, 0x0000FFF1, 0x0000FFF3, 0x0000FFF5,
                                    0x0000FFF9, 0x0000FFFD, 0x0000FFFF, 0x0000FFEF, 0x00001003,
                                    0x00000001, 0x0000E000, 0xFFFFE001, 0x00010001, 0xFFFFFFFF,
                                    0xFFFFFFFE, 0x8000FFF1, 0x0000FFE1};
// Statuses other than success, some that share SDK_SUCCESS's low bits.
constexpr uint32_t FAILURES[] = {0x201, 0, 0xFFFFFFFF, 511, 513, 0x10200, 1, 0x80000200};
// Counting-search answers that differ from the bus's truth. Only counts whose walk stays short
// are drawn: a count of 2^31 would make any correct walk visit two billion indices.
constexpr uint32_t COUNT_OVERRIDES[] = {
    0, 1, 2, 3, 5, 8, 9, 12, 13, 16, 20, 0xFFFFFFFF, 0x80000001, 0xFFFFFFF0, 0xC0000000};
constexpr uint32_t INDEX_SHIFTS[] = {1, 2, 5, 0, 3, 100, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
constexpr uint32_t HANDLE_BASES[] = {100, 0, 1, 0xFFFFFFF0, 0x7FFFFFFF};
constexpr uint32_t CLOCK_VALUES[] = {0,          1,          20,         21,         1000,
                                     0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFEB, 0x7FFFFFFF, 0x80000000};
constexpr uint32_t CLOCK_STEPS[] = {0, 1,          20,         21,         19,
                                    5, 0x80000000, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFEC};
// Single-precision bit patterns: the bounds and their neighbours, zeros, subnormals,
// infinities, quiet and signalling NaNs of both signs, ordinary values.
constexpr uint32_t FLOATS[] = {
    0x3F800000, 0x42C60000, 0x00800000, 0x007FFFFF, 0x3F7FFFFF, 0x42C60001, 0x3F800001, 0x00000000,
    0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001, 0xFFC00000, 0xFF800001, 0x3F000000,
    0x42480000, 0xC0A00000, 0x00000001, 0xBF000000, 0x40000000, 0x3E800000};

constexpr uint8_t SMALL_LOWEST = 6; // small integers: -6 to 25 in one byte
constexpr uint8_t SMALL_SPAN = 32;

class byte_reader {
public:
    byte_reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }
    bool exhausted() const { return position_ >= size_; }

    void byte(uint8_t &value) { value = next(); }
    void word16(uint16_t &value) {
        value = next();
        value = static_cast<uint16_t>(value | (next() << 8));
    }
    void word32(uint32_t &value) {
        value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            value |= static_cast<uint32_t>(next()) << shift;
        }
    }
    void count(uint8_t &value, uint8_t limit) { value = static_cast<uint8_t>(next() % limit); }
    void flag(bool &value) { value = (next() & 1U) != 0; }
    void small(int32_t &value) {
        const uint8_t tag = next();
        if (tag >= RAW_MARKER) {
            uint32_t raw = 0;
            word32(raw);
            value = static_cast<int32_t>(raw);
            return;
        }
        value = static_cast<int32_t>(tag % SMALL_SPAN) - SMALL_LOWEST;
    }
    template <size_t N>
    void chosen(uint32_t &value, const uint32_t (&table)[N]) {
        const uint8_t tag = next();
        if (tag >= RAW_MARKER) {
            word32(value);
            return;
        }
        value = table[tag % N];
    }
    template <size_t N>
    void listed(uint32_t &value, const uint32_t (&table)[N]) {
        value = table[next() % N];
    }
    bool more(int done, int /*total*/) const { return !exhausted() && done < MAX_STEPS; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t position_ = 0;
};

class byte_writer {
public:
    std::vector<uint8_t> bytes;

    void byte(uint8_t &value) { bytes.push_back(value); }
    void word16(uint16_t &value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    void word32(uint32_t &value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    void count(uint8_t &value, uint8_t /*limit*/) { bytes.push_back(value); }
    void flag(bool &value) { bytes.push_back(value ? 1 : 0); }
    void small(int32_t &value) {
        if (value >= -SMALL_LOWEST && value < SMALL_SPAN - SMALL_LOWEST) {
            bytes.push_back(static_cast<uint8_t>(value + SMALL_LOWEST));
            return;
        }
        bytes.push_back(RAW_MARKER);
        auto raw = static_cast<uint32_t>(value);
        word32(raw);
    }
    template <size_t N>
    void chosen(uint32_t &value, const uint32_t (&table)[N]) {
        for (size_t index = 0; index < N; ++index) {
            if (table[index] == value) {
                bytes.push_back(static_cast<uint8_t>(index));
                return;
            }
        }
        bytes.push_back(RAW_MARKER);
        word32(value);
    }
    template <size_t N>
    void listed(uint32_t &value, const uint32_t (&table)[N]) {
        for (size_t index = 0; index < N; ++index) {
            if (table[index] == value) {
                bytes.push_back(static_cast<uint8_t>(index));
                return;
            }
        }
        bytes.push_back(0);
    }
    bool more(int done, int total) const { return done < total; }
};

// A pattern is one byte: bit 7 clear means it never fails; otherwise bits 0 to 6 are the mask
// and the failing status follows.
template <class Archive>
void serialize(Archive &archive, status_pattern &pattern) {
    uint8_t tag = pattern.fail_mask == 0 ? 0 : static_cast<uint8_t>(0x80U | pattern.fail_mask);
    archive.byte(tag);
    pattern.fail_mask = (tag & 0x80U) != 0 ? static_cast<uint8_t>(tag & 0x7FU) : 0;
    if (pattern.fail_mask != 0) {
        archive.chosen(pattern.failure, FAILURES);
        if (pattern.failure == SDK_SUCCESS) {
            pattern.failure = SDK_SUCCESS + 1;
        }
    }
}

template <class Archive>
void serialize(Archive &archive, port_program &ports) {
    for (uint8_t &value : ports.value) {
        archive.byte(value);
    }
    archive.word16(ports.moving);
    archive.byte(ports.step);
    archive.byte(ports.move_reads);
    archive.word16(ports.failing);
    serialize(archive, ports.read_failures);
}

template <class Archive>
void serialize(Archive &archive, device_description &device) {
    archive.chosen(device.vendor_id, VENDOR_IDS);
    archive.chosen(device.device_id, DEVICE_IDS);
    uint8_t bus_number = static_cast<uint8_t>(device.bus);
    uint8_t slot_number = static_cast<uint8_t>(device.slot);
    archive.count(bus_number, 4);
    archive.count(slot_number, 8);
    device.bus = bus_number;
    device.slot = slot_number;
    archive.chosen(device.subsystem_register, SUBSYSTEM_VALUES);
    archive.chosen(device.bar2_register, BAR2_VALUES);
    serialize(archive, device.find);
    serialize(archive, device.subsystem_read);
    serialize(archive, device.bar2_read);
    serialize(archive, device.open);
    archive.count(device.quirks, 16);
    serialize(archive, device.ports);
}

template <class Archive>
void serialize(Archive &archive, bus_description &bus) {
    archive.count(bus.device_count, model::MAX_DEVICES + 1);
    for (int device = 0; device < bus.device_count; ++device) {
        serialize(archive, bus.devices[device]);
    }
    serialize(archive, bus.count_search);
    archive.flag(bus.count_overridden);
    if (bus.count_overridden) {
        archive.listed(bus.count_override, COUNT_OVERRIDES);
    }
    archive.count(bus.index_rewrite_count, model::MAX_INDEX_REWRITES + 1);
    for (int rewrite = 0; rewrite < bus.index_rewrite_count; ++rewrite) {
        auto kind = static_cast<uint8_t>(bus.index_rewrites[rewrite].kind);
        archive.count(kind, model::INDEX_REWRITE_KINDS);
        bus.index_rewrites[rewrite].kind = static_cast<model::index_rewrite_kind>(kind);
        archive.chosen(bus.index_rewrites[rewrite].value, INDEX_SHIFTS);
    }
    archive.chosen(bus.handle_base, HANDLE_BASES);
    serialize(archive, bus.close);
    serialize(archive, bus.port_write);
    archive.chosen(bus.clock_start, CLOCK_VALUES);
    archive.count(bus.clock_step_count, model::MAX_CLOCK_STEPS + 1);
    for (int index = 0; index < bus.clock_step_count; ++index) {
        archive.chosen(bus.clock_steps[index], CLOCK_STEPS);
    }
}

template <class Archive>
void serialize_channel_address(Archive &archive, step &call) {
    archive.small(call.board);
    archive.small(call.channel);
}

template <class Archive>
void serialize(Archive &archive, step &call) {
    auto kind = static_cast<uint8_t>(call.kind);
    archive.count(kind, STEP_KINDS);
    call.kind = static_cast<step_kind>(kind);
    switch (call.kind) {
    case step_kind::available_boards:
        return;
    case step_kind::configure_channel:
        serialize_channel_address(archive, call);
        archive.small(call.mode);
        archive.small(call.mode_param);
        archive.chosen(call.mode_value, FLOATS);
        archive.chosen(call.extra_value_1, FLOATS);
        archive.chosen(call.extra_value_2, FLOATS);
        return;
    case step_kind::get_status:
    case step_kind::isready:
    case step_kind::get_count:
        serialize_channel_address(archive, call);
        return;
    case step_kind::start:
        serialize_channel_address(archive, call);
        archive.small(call.mode_param);
        return;
    case step_kind::auto_count_channel:
        serialize_channel_address(archive, call);
        archive.flag(call.null_slot);
        archive.small(call.slot_preset);
        return;
    case step_kind::auto_counts_board:
        archive.small(call.board);
        archive.flag(call.null_slot);
        archive.small(call.slot_preset);
        return;
    case step_kind::loader_notification: {
        auto reason = static_cast<int32_t>(call.reason);
        archive.small(reason);
        call.reason = static_cast<uint32_t>(reason);
        return;
    }
    case step_kind::advance_clock:
        archive.chosen(call.milliseconds, CLOCK_STEPS);
        return;
    case step_kind::set_port_byte:
        archive.count(call.device, model::MAX_DEVICES);
        archive.count(call.offset, model::WINDOW_PORTS);
        archive.byte(call.byte);
        return;
    }
}

template <class Archive>
void serialize(Archive &archive, scenario &run) {
    serialize(archive, run.bus);
    int done = 0;
    while (archive.more(done, run.step_count)) {
        serialize(archive, run.steps[done]);
        ++done;
    }
    run.step_count = static_cast<uint16_t>(done);
}

} // namespace

void decode(const uint8_t *data, size_t size, scenario *decoded) {
    *decoded = scenario{};
    byte_reader reader(data, size);
    serialize(reader, *decoded);
}

std::vector<uint8_t> encode(const scenario &encoded) {
    scenario copy = encoded;
    byte_writer writer;
    serialize(writer, copy);
    return writer.bytes;
}

} // namespace fuzzing
