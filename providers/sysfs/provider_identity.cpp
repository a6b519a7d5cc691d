// SPDX-License-Identifier: MIT
// The first thing a program finds in this provider besides the six operations (include/
// zelk_sysfs.h): the folder it reads the PCI devices from. Its presence tells a tool that the Linux
// PCI files answer the library, rather than the simulator or a vendor SDK, and which folder they
// come from.
#include "zelk_sysfs.h"

#include "sysfs/sysfs_files.h"

extern "C" __attribute__((visibility("default"))) const char *zelk_sysfs_root(void) {
    return sysfs_root();
}
