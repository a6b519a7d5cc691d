// SPDX-License-Identifier: MIT
// Compiled with the copy's names (doctor_library_names.h, forced in by the build), so the calls
// below reach the copy linked into the tool, not libzelk.so.1 / zelk.dll.
#include "doctor/linked_library.h"

#include "registry/loader_notification.h"
#include "zelk.h"

namespace zelk_tool {

int32_t linked_available_boards() {
    return zelk_available_boards();
}

bool linked_board_location(int32_t board, int32_t *bus, int32_t *slot, int32_t *io_base) {
    return zelk_board_location(board, bus, slot, io_base) == 1;
}

void linked_close_boards() {
    (void)handle_loader_notification(LOADER_PROCESS_DETACH);
}

} // namespace zelk_tool
