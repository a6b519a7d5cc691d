// SPDX-License-Identifier: MIT
#include "platform/sdk_provider.h"

#include <cstdio>

namespace zelk_tool {

namespace {

constexpr uint32_t BUSES_PER_DOMAIN = 256;
constexpr uint32_t DEVICES_PER_BUS = 32;

} // namespace

const char *provider_label(provider_kind kind) {
    switch (kind) {
    case provider_kind::simulator:
        return "simulated";
    case provider_kind::linux_pci_files:
        return "Linux PCI files";
    case provider_kind::vendor_sdk:
        return "vendor SDK";
    }
    return "vendor SDK";
}

std::string pci_address(provider_kind kind, int32_t bus, int32_t slot) {
    if (kind != provider_kind::linux_pci_files || bus < 0 || slot < 0) {
        return "";
    }
    const auto bus_number = static_cast<uint32_t>(bus);
    const auto slot_number = static_cast<uint32_t>(slot);
    char text[32];
    (void)std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", bus_number / BUSES_PER_DOMAIN,
                        bus_number % BUSES_PER_DOMAIN, slot_number % DEVICES_PER_BUS,
                        slot_number / DEVICES_PER_BUS);
    return text;
}

} // namespace zelk_tool
