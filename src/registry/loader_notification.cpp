// SPDX-License-Identifier: MIT
#include "registry/loader_notification.h"

#include "registry/board_table.h"

extern "C" int32_t handle_loader_notification(uint32_t reason) {
    if (reason == LOADER_PROCESS_ATTACH) {
        (void)zelk_available_boards();
    } else if (reason == LOADER_PROCESS_DETACH) {
        lock_discovery();
        close_discovered_boards();
        unlock_discovery();
    } else if (reason == LOADER_FORKED_CHILD) {
        forget_discovered_boards();
    }
    return 1;
}
