// SPDX-License-Identifier: MIT
#include "platform/sdk_provider.h"

#include <windows.h>

namespace zelk_tool {

namespace {

// zelk.dll imports the SDK operations from PlxApi.dll: the simulator's exports its control
// functions too, the vendor's does not.
constexpr const char *SDK_LIBRARY = "PlxApi.dll";
constexpr const char *SIMULATOR_SYMBOL = "zelk_sim_board_count";

std::string file_of(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

} // namespace

sdk_provider find_sdk_provider() {
    HMODULE module = GetModuleHandleA(SDK_LIBRARY);
    if (module == nullptr) {
        return {provider_kind::vendor_sdk, ""};
    }
    const bool simulator = GetProcAddress(module, SIMULATOR_SYMBOL) != nullptr;
    return {simulator ? provider_kind::simulator : provider_kind::vendor_sdk, file_of(module)};
}

} // namespace zelk_tool
