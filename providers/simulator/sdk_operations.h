/* SPDX-License-Identifier: MIT */
// The six bridge SDK operations over a simulated bus, as C++ functions of the bus they answer
// from. The caller holds the bus's lock. libPlxApi's exported operations call them on the bus
// it serves; the test bed (tests/testbed) wraps them in operations of its own.
#ifndef ZELK_SIM_SDK_OPERATIONS_H
#define ZELK_SIM_SDK_OPERATIONS_H

#include "simulated_bus.h"

#include <cstdint>
#include <optional>

namespace zelk_sim {

sdk_status find_device(simulated_bus &bus, device_location *location, uint32_t *request);
uint32_t read_config(simulated_bus &bus, uint32_t bus_number, uint32_t slot_number, uint32_t offset,
                     sdk_status &status);
sdk_status open_device(simulated_bus &bus, device_location *location, sdk_handle *handle);
sdk_status close_device(simulated_bus &bus, sdk_handle handle);
sdk_status read_port(simulated_bus &bus, sdk_handle handle, uint32_t port, uint32_t access_size,
                     uint32_t *value);
sdk_status write_port(simulated_bus &bus, sdk_handle handle, uint32_t port, uint32_t access_size,
                      const uint32_t *value);

// What the operations answer from, for code that answers in their place.

// The SDK index of the device at a bus and slot number; -1 for none.
int32_t device_index_at(const simulated_bus &bus, uint32_t bus_number, uint32_t slot_number);

// Whether a configuration register read may name `offset`: a multiple of 4 below 0x100.
bool config_offset_valid(uint32_t offset);

// What the register of the device at SDK index `index` holds, read without a fault.
uint32_t config_register_value(const simulated_bus &bus, int32_t index, uint32_t offset);

// A channel register as a port access reaches it.
struct channel_register {
    int32_t board = 0;
    int32_t channel = 0;
    uint32_t offset = 0;
};

// The register a port access through `handle` reaches when it keeps to the port rules (an open
// handle of a board, a port of its window); nothing otherwise. Counts nothing.
std::optional<channel_register> register_at(const simulated_bus &bus, sdk_handle handle,
                                            uint32_t port);

} // namespace zelk_sim

#endif
