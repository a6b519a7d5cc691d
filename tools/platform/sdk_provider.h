/* SPDX-License-Identifier: MIT */
// Which bridge SDK provider answers the library: the simulator, the Linux PCI-file provider, or
// a vendor SDK. The library cannot say; the tool tells by looking for symbols in the libraries
// the process has loaded. One small file per platform does the looking (sdk_provider_posix.cpp,
// sdk_provider_windows.cpp).
#ifndef ZELK_TOOLS_SDK_PROVIDER_H
#define ZELK_TOOLS_SDK_PROVIDER_H

#include <cstdint>
#include <string>

namespace zelk_tool {

enum class provider_kind { simulator, linux_pci_files, vendor_sdk };

struct sdk_provider {
    provider_kind kind = provider_kind::vendor_sdk;
    std::string library; // the file that answers the SDK operations, "" when unknown
};

// The simulator is the PlxApi that exports its control functions, the Linux PCI-file provider the
// one that exports zelk_sysfs_root; a vendor SDK is any other library exporting the SDK
// operations.
sdk_provider find_sdk_provider();

// "simulated", "Linux PCI files", "vendor SDK".
const char *provider_label(provider_kind kind);

// The PCI address (domain:bus:device.function) behind the SDK's bus and slot numbers, where the
// provider's numbering is known: the Linux PCI-file provider numbers bus as domain * 256 + bus
// and slot as function * 32 + device. "" for every other provider.
std::string pci_address(provider_kind kind, int32_t bus, int32_t slot);

} // namespace zelk_tool

#endif
