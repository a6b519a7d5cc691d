#include "sdk_provider.h"

#include <dlfcn.h>

namespace zelk_tool {

namespace {

// A function that only the simulator's PlxApi exports, and one every SDK provider defines.
constexpr const char *SIMULATOR_SYMBOL = "zelk_sim_board_count";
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
    if (void *operation = dlsym(RTLD_DEFAULT, SDK_OPERATION_SYMBOL)) {
        return {provider_kind::vendor_sdk, file_of(operation)};
    }
    // libzelk exports its own functions only, so operations linked into it are invisible: on
    // Linux that is the PCI-file provider, unless the build linked a vendor's static library.
#if defined(__linux__)
    if (std::string(ZELK_SDK_NAME) == "sysfs") {
        return {provider_kind::linux_pci_files, ""};
    }
#endif
    return {provider_kind::vendor_sdk, ""};
}

} // namespace zelk_tool
