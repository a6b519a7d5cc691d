// SPDX-License-Identifier: MIT
#include "platform/provider_functions.h"

#include <dlfcn.h>

namespace zelk_tool {

// libzelk.so.1 needs libPlxApi.so.1, so the loader put the provider in the process's global scope.
void *provider_symbol(const char *name) {
    return dlsym(RTLD_DEFAULT, name);
}

} // namespace zelk_tool
