/* SPDX-License-Identifier: MIT */
// A function of the bridge SDK provider that answers the library (libPlxApi.so.1, PlxApi.dll),
// found by name in the process, where the loader put it for the library. One small file per
// platform does the looking (provider_functions_posix.cpp, provider_functions_windows.cpp).
#ifndef ZELK_TOOLS_PROVIDER_FUNCTIONS_H
#define ZELK_TOOLS_PROVIDER_FUNCTIONS_H

namespace zelk_tool {

// The address of the provider's function `name`; null when it exports none of that name.
void *provider_symbol(const char *name);

template <typename Function>
Function provider_function(const char *name) {
    return reinterpret_cast<Function>(provider_symbol(name));
}

} // namespace zelk_tool

#endif
