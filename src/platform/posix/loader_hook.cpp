// SPDX-License-Identifier: MIT
// The ELF loader runs the constructor when the library is mapped into a process (at program
// start or at dlopen) and the destructor when it is removed (at exit or at the last dlclose).
#include "registry/loader_notification.h"

namespace {

__attribute__((constructor)) void on_load() {
    (void)handle_loader_notification(LOADER_PROCESS_ATTACH);
}

__attribute__((destructor)) void on_unload() {
    (void)handle_loader_notification(LOADER_PROCESS_DETACH);
}

} // namespace
