/* SPDX-License-Identifier: MIT */
// The Linux PCI-file provider's own look at the bus (include/zelk_sysfs.h): the devices it sees,
// what it read of each and why a step failed. Only that provider exports the functions; the
// doctor finds them in the provider the process loaded (doctor_platform_posix.cpp).
#ifndef ZELK_TOOLS_SYSFS_VIEW_H
#define ZELK_TOOLS_SYSFS_VIEW_H

#include "zelk_sysfs.h"

#include <vector>

namespace zelk_tool {

struct sysfs_view {
    zelk_sysfs_bus bus{};
    std::vector<zelk_sysfs_device> devices; // ascending address order
};

} // namespace zelk_tool

#endif
