/* SPDX-License-Identifier: MIT */
// The Linux PCI-file provider's own look at the bus (include/zelk_sysfs.h), found in the
// provider that answers the library: the functions are looked up at run time, for only that
// provider exports them. The platform's part does the looking (sysfs_view_posix.cpp).
#ifndef ZELK_TOOLS_SYSFS_VIEW_H
#define ZELK_TOOLS_SYSFS_VIEW_H

#include "zelk_sysfs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk_tool {

struct sysfs_view {
    zelk_sysfs_bus bus{};
    std::vector<zelk_sysfs_device> devices; // ascending address order
};

// A fresh look, when the loaded provider is the Linux PCI-file provider; null for any other.
std::unique_ptr<sysfs_view> look_through_sysfs_provider();

// What the provider says a status of its operations means; "" when it says nothing of it.
std::string provider_status_text(uint32_t status);

} // namespace zelk_tool

#endif
