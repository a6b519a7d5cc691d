/* SPDX-License-Identifier: MIT */
// libzelk.so loaded at run time in a process the test forked (the test process itself never
// loads it, so that it holds no board): its functions, and how many boards its table holds.
#ifndef ZELK_TESTS_PROCESS_FORKED_LIBRARY_H
#define ZELK_TESTS_PROCESS_FORKED_LIBRARY_H

#include "zelk_functions.h"

#include <string>

// Loads the library file; false, with the loader's message in *problem, when it does not load.
bool load_zelk(const char *file, zelk_functions *zelk, std::string *problem);

// The boards of the table as the last discovery left it, counted without a new discovery: the
// board indices zelk_board_location accepts.
int boards_in_table(const zelk_functions &zelk);

#endif
