// SPDX-License-Identifier: MIT
// The ELF loader runs the constructor when the library is mapped into a process (at program
// start or at dlopen) and the destructor when it is removed (at exit or at the last dlclose).
// fork() runs the child handler in the child; the C library drops the handler when the library
// is unloaded.
#include "registry/loader_notification.h"

#include <pthread.h>

namespace {

void on_fork_in_child() {
    (void)handle_loader_notification(LOADER_FORKED_CHILD);
}

__attribute__((constructor)) void on_load() {
    (void)pthread_atfork(nullptr, nullptr, on_fork_in_child);
    (void)handle_loader_notification(LOADER_PROCESS_ATTACH);
}

__attribute__((destructor)) void on_unload() {
    (void)handle_loader_notification(LOADER_PROCESS_DETACH);
}

} // namespace
