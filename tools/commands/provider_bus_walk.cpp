// SPDX-License-Identifier: MIT
#include "commands/provider_bus_walk.h"

#include "platform/provider_functions.h"
#include "simulator/sim_control.h"
#include "zelk_sysfs.h"

#include <cstdio>

namespace zelk_tool {

namespace {

using sysfs_look_function = int32_t (*)(zelk_sysfs_bus *, uint32_t);
using sysfs_device_function = int32_t (*)(uint32_t, zelk_sysfs_device *, uint32_t);
using sysfs_status_function = int32_t (*)(uint32_t, char *, uint32_t);

std::string status_words(uint32_t status) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "status 0x%X", static_cast<unsigned>(status));
    return text;
}

std::string failed_open_words(uint32_t status) {
    return "its open failed (" + status_words(status) + ")";
}

std::string holder_words(const zelk_sysfs_device &device) {
    if (device.holder_pid <= 0) {
        return "busy: another program holds it";
    }
    std::string words = "busy: held by process " + std::to_string(device.holder_pid);
    if (device.holder_command[0] != '\0') {
        words += std::string(" (") + device.holder_command + ")";
    }
    return words;
}

// The PCI-file provider's fresh look at the device: who holds it, if anyone.
std::string sysfs_failed_open(uint32_t status, uint32_t bus_number, uint32_t slot_number) {
    const auto look = provider_function<sysfs_look_function>("zelk_sysfs_look");
    const auto device_at = provider_function<sysfs_device_function>("zelk_sysfs_device_at");
    zelk_sysfs_bus bus{};
    if (look != nullptr && device_at != nullptr && look(&bus, sizeof bus) == 1) {
        for (uint32_t position = 0; position < bus.devices; ++position) {
            zelk_sysfs_device device{};
            if (device_at(position, &device, sizeof device) == 1 &&
                device.bus_number == bus_number && device.slot_number == slot_number &&
                device.busy != 0) {
                return holder_words(device);
            }
        }
    }
    const auto status_text = provider_function<sysfs_status_function>("zelk_sysfs_status_text");
    char text[ZELK_SYSFS_TEXT_SIZE] = {};
    if (status_text != nullptr && status_text(status, text, sizeof text) == 1) {
        return "its open failed: " + std::string(text);
    }
    return failed_open_words(status);
}

std::string simulator_failed_open(uint32_t status, uint32_t /*bus_number*/,
                                  uint32_t /*slot_number*/) {
    return status == ZELK_SIM_STATUS_BUSY ? "busy: another program holds it"
                                          : failed_open_words(status);
}

std::string vendor_failed_open(uint32_t status, uint32_t /*bus_number*/, uint32_t /*slot_number*/) {
    return failed_open_words(status);
}

} // namespace

bus_walk walk_through_provider(provider_kind kind) {
    bus_walk walk;
    walk.find = provider_function<find_operation>("PlxPciDeviceFind");
    walk.read_config = provider_function<config_read_operation>("PlxPciConfigRegisterRead");
    walk.open = provider_function<open_operation>("PlxPciDeviceOpen");
    walk.close = provider_function<close_operation>("PlxPciDeviceClose");
    switch (kind) {
    case provider_kind::linux_pci_files:
        walk.failed_open = sysfs_failed_open;
        break;
    case provider_kind::simulator:
        walk.failed_open = simulator_failed_open;
        break;
    case provider_kind::vendor_sdk:
        walk.failed_open = vendor_failed_open;
        break;
    }
    return walk;
}

} // namespace zelk_tool
