/* SPDX-License-Identifier: MIT */
// The nine board functions of zelk.h as a program holds them when it loads the library at run
// time (dlopen, LoadLibrary): pointers typed from zelk.h's own declarations, so they carry its
// calling convention, found by their plain names. zelk_version, which asks nothing of a board, is
// looked up on its own where a test checks it.
#ifndef ZELK_TESTS_ZELK_FUNCTIONS_H
#define ZELK_TESTS_ZELK_FUNCTIONS_H

#include "zelk.h"

struct zelk_functions {
    decltype(&zelk_available_boards) available_boards = nullptr;
    decltype(&zelk_configure_channel) configure_channel = nullptr;
    decltype(&zelk_get_status) get_status = nullptr;
    decltype(&zelk_isready) isready = nullptr;
    decltype(&zelk_get_count) get_count = nullptr;
    decltype(&zelk_start) start = nullptr;
    decltype(&zelk_auto_count_channel) auto_count_channel = nullptr;
    decltype(&zelk_auto_counts_board) auto_counts_board = nullptr;
    decltype(&zelk_board_location) board_location = nullptr;
};

// Calls find(name, slot) for each of the nine: find looks the plain name up and fills the slot.
template <typename Find>
void find_zelk_functions(zelk_functions &functions, Find &&find) {
    find("zelk_available_boards", functions.available_boards);
    find("zelk_configure_channel", functions.configure_channel);
    find("zelk_get_status", functions.get_status);
    find("zelk_isready", functions.isready);
    find("zelk_get_count", functions.get_count);
    find("zelk_start", functions.start);
    find("zelk_auto_count_channel", functions.auto_count_channel);
    find("zelk_auto_counts_board", functions.auto_counts_board);
    find("zelk_board_location", functions.board_location);
}

#endif
