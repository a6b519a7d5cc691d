// SPDX-License-Identifier: MIT
#include "forked_library.h"

#include <dlfcn.h>

bool load_zelk(const char *file, zelk_functions *zelk, std::string *problem) {
    void *library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        *problem = dlerror();
        return false;
    }
    bool complete = true;
    find_zelk_functions(*zelk, [library, &complete](const char *name, auto &slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
        complete = complete && slot != nullptr;
    });
    if (!complete) {
        *problem = std::string(file) + " lacks a zelk function";
    }
    return complete;
}

int boards_in_table(const zelk_functions &zelk) {
    int boards = 0;
    for (int32_t board = 0; board < ZELK_MAX_BOARDS; ++board) {
        int32_t bus = 0;
        int32_t slot = 0;
        int32_t io_base = 0;
        boards += zelk.board_location(board, &bus, &slot, &io_base) == 1 ? 1 : 0;
    }
    return boards;
}
