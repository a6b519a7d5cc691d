// SPDX-License-Identifier: MIT
#include "platform/sdk_provider.h"

#include "sysfs/pci_address.h"

namespace zelk_tool {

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
    ::pci_address address{};
    if (kind != provider_kind::linux_pci_files || bus < 0 || slot < 0 ||
        !address_of_sdk_numbers(static_cast<uint32_t>(bus), static_cast<uint32_t>(slot),
                                &address)) {
        return "";
    }
    char name[PCI_ADDRESS_NAME_SIZE];
    return format_pci_address(address, name, sizeof name) ? name : "";
}

} // namespace zelk_tool
