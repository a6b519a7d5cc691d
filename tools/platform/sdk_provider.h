/* SPDX-License-Identifier: MIT */
// Which bridge SDK provider answers the library: the simulator, the Linux PCI-file provider, or
// a vendor SDK. The library cannot say; the tool looks at the provider library the process has
// loaded for libzelk.so.1 / zelk.dll (libPlxApi.so.1, PlxApi.dll) and at what it exports. One
// small file per platform does the looking (sdk_provider_posix.cpp, sdk_provider_windows.cpp).
#ifndef ZELK_TOOLS_SDK_PROVIDER_H
#define ZELK_TOOLS_SDK_PROVIDER_H

#include <cstdint>
#include <string>

namespace zelk_tool {

enum class provider_kind { simulator, linux_pci_files, vendor_sdk };

struct sdk_provider {
    provider_kind kind = provider_kind::vendor_sdk;
    std::string library; // the loaded file's full path, "" when unknown
    std::string bitness; // "32-bit" or "64-bit", as the loaded file is built; "" when unknown
};

// The simulator is the provider that exports its control functions, the Linux PCI-file provider
// the one that exports zelk_sysfs_root; a vendor SDK is any other.
sdk_provider find_sdk_provider();

// The function `name` of the loaded provider itself (not of another library of the process);
// null when the provider has none, or no provider is loaded.
void *sdk_provider_function(const char *name);

// "simulated", "Linux PCI files", "vendor SDK".
const char *provider_label(provider_kind kind);

// The PCI address (domain:bus:device.function) behind the SDK's bus and slot numbers, where the
// provider's numbering is known: the Linux PCI-file provider's (sysfs/pci_address.h). "" for
// every other provider, and for numbers that name no address.
std::string pci_address(provider_kind kind, int32_t bus, int32_t slot);

} // namespace zelk_tool

#endif
