// SPDX-License-Identifier: MIT
#include "platform/sdk_provider.h"

#include <windows.h>

namespace zelk_tool {

namespace {

// zelk.dll imports the SDK operations from PlxApi.dll, which Windows loads with it: a module of
// that name is loaded once, so its handle is the one zelk.dll is bound to. The simulator's
// exports its control functions too, the vendor's does not.
constexpr const char *SDK_LIBRARY = "PlxApi.dll";
constexpr const char *SIMULATOR_SYMBOL = "zelk_sim_board_count";

HMODULE loaded_provider() {
    return GetModuleHandleA(SDK_LIBRARY);
}

std::string file_of(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

// From the module's own headers, as loaded: a process loads only modules of its own bitness,
// but a user with both SDK builds installed wants to see which one this is.
std::string bitness_of(HMODULE module) {
    const auto *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    switch (headers->OptionalHeader.Magic) {
    case IMAGE_NT_OPTIONAL_HDR32_MAGIC:
        return "32-bit";
    case IMAGE_NT_OPTIONAL_HDR64_MAGIC:
        return "64-bit";
    default:
        return "";
    }
}

} // namespace

void *sdk_provider_function(const char *name) {
    HMODULE module = loaded_provider();
    if (module == nullptr) {
        return nullptr;
    }
    // A function pointer of any type may be held as void * on Windows, and is called only after
    // it is cast back to the operation's own type.
    return reinterpret_cast<void *>(GetProcAddress(module, name));
}

sdk_provider find_sdk_provider() {
    HMODULE module = loaded_provider();
    if (module == nullptr) {
        return {provider_kind::vendor_sdk, "", ""};
    }
    const bool simulator = GetProcAddress(module, SIMULATOR_SYMBOL) != nullptr;
    return {simulator ? provider_kind::simulator : provider_kind::vendor_sdk, file_of(module),
            bitness_of(module)};
}

} // namespace zelk_tool
