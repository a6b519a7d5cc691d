// SPDX-License-Identifier: MIT
#include "platform/sdk_provider.h"

#include <dlfcn.h>

namespace zelk_tool {

namespace {

// A function that only the simulator's PlxApi exports, one that only the Linux PCI-file
// provider exports, and one every SDK provider defines.
constexpr const char *SIMULATOR_SYMBOL = "zelk_sim_board_count";
constexpr const char *PCI_FILES_SYMBOL = "zelk_sysfs_root";
constexpr const char *SDK_OPERATION_SYMBOL = "PlxIoPortRead";

std::string file_of(void *symbol) {
    Dl_info info{};
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) {
        return "";
    }
    return info.dli_fname;
}

} // namespace

sdk_provider find_sdk_provider() {
    if (void *simulator = dlsym(RTLD_DEFAULT, SIMULATOR_SYMBOL)) {
        return {provider_kind::simulator, file_of(simulator)};
    }
    if (void *root = dlsym(RTLD_DEFAULT, PCI_FILES_SYMBOL)) {
        return {provider_kind::linux_pci_files, file_of(root)};
    }
    // Past the tool itself, which defines the operations in front of the provider
    // (sdk_shim_posix.cpp).
    if (void *operation = dlsym(RTLD_NEXT, SDK_OPERATION_SYMBOL)) {
        return {provider_kind::vendor_sdk, file_of(operation)};
    }
    return {provider_kind::vendor_sdk, ""};
}

} // namespace zelk_tool
