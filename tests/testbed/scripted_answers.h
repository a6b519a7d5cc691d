/* SPDX-License-Identifier: MIT */
// Answers a text scripts in place of the simulated hardware's own: the bytes a channel register
// answers in turn (`port`) and the value a device's configuration register reads (`register`).
// Real boards and SDKs answer what they answer: a reading torn in a way the simulated counter
// would never tear it, a status byte with bits no control byte set, a configuration space that
// says something else than what the device decodes.
#ifndef ZELK_TESTBED_SCRIPTED_ANSWERS_H
#define ZELK_TESTBED_SCRIPTED_ANSWERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk_sim {

// The bytes a register answers to successive reads, the last one holding; an empty script
// leaves the register to the simulated channel.
class scripted_bytes {
public:
    scripted_bytes() = default;
    explicit scripted_bytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool empty() const { return bytes_.empty(); }
    uint8_t answer(); // the next byte; only for a script that is not empty

private:
    std::vector<uint8_t> bytes_;
    size_t next_ = 0;
};

// port BOARD CHANNEL OFFSET BYTE...; board, channel and offset may be EVERY.
struct port_entry {
    int32_t board = 0;
    int32_t channel = 0;
    int32_t offset = 0;
    std::vector<uint8_t> bytes;
    int line = 0;
};

// register INDEX REGISTER VALUE; the index may be EVERY.
struct register_entry {
    int32_t index = 0;
    uint32_t offset = 0;
    uint32_t value = 0;
    int line = 0;
};

} // namespace zelk_sim

#endif
