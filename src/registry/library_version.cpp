// SPDX-License-Identifier: MIT
// The library's version, from the header it is built with: the configure step keeps the
// header's version equal to the project's.
#include "zelk.h"

// ZELK_VERSION gives the minor version and the patch two decimal digits each.
static_assert(ZELK_VERSION_MINOR < 100 && ZELK_VERSION_PATCH < 100,
              "a minor or patch version above 99 runs into its neighbour in ZELK_VERSION");

extern "C" int32_t ZELK_CALL zelk_version(void) {
    return ZELK_VERSION;
}
