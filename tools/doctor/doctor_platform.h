/* SPDX-License-Identifier: MIT */
// What the platform shows the doctor besides the library's discovery: on Linux the PCI-file
// provider's view of the bus and its words for its statuses (doctor_platform_posix.cpp); on
// Windows the bridge maker's PCI devices that Windows knows (doctor_platform_windows.cpp).
#ifndef ZELK_TOOLS_DOCTOR_PLATFORM_H
#define ZELK_TOOLS_DOCTOR_PLATFORM_H

#include "doctor/sysfs_view.h"
#include "doctor/windows_devices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zelk_tool {

struct platform_look {
    std::unique_ptr<sysfs_view> view; // where the Linux PCI-file provider answers
    std::unique_ptr<windows_pci_listing> windows_devices; // on Windows
    // The provider's words for a status its operations answered, "" when it has none.
    std::function<std::string(uint32_t status)> status_text;
    // How to reach the real boards from the simulator on this platform.
    std::string real_boards_hint;
};

// A fresh look, taken after the doctor's discovery.
platform_look look_at_platform();

} // namespace zelk_tool

#endif
