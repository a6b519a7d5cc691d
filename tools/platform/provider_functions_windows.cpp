// SPDX-License-Identifier: MIT
#include "platform/provider_functions.h"

#include <windows.h>

namespace zelk_tool {

// zelk.dll imports the SDK operations from PlxApi.dll, which the loader has loaded with it.
void *provider_symbol(const char *name) {
    HMODULE provider = GetModuleHandleA("PlxApi.dll");
    if (provider == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void *>(GetProcAddress(provider, name));
}

} // namespace zelk_tool
