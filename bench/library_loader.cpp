// SPDX-License-Identifier: MIT
#include "library_loader.h"

#include "registry/loader_notification.h"

extern "C" void zelk_bench_load_and_unload() {
    (void)handle_loader_notification(LOADER_PROCESS_ATTACH);
    (void)handle_loader_notification(LOADER_PROCESS_DETACH);
}
