// SPDX-License-Identifier: MIT
// Prints the root the backend would use in this process and whether ZELK_SYSFS_ROOT was
// ignored; the privilege test runs it as a setuid program.
#include "sysfs/sysfs_files.h"

#include <cstdio>

int main() {
    std::printf("%s %s\n", sysfs_root(), sysfs_root_variable_ignored() ? "ignored" : "used");
    return 0;
}
