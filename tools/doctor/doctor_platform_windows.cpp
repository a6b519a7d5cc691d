// SPDX-License-Identifier: MIT
#include "doctor/doctor_platform.h"

namespace zelk_tool {

platform_look look_at_platform() {
    platform_look look;
    look.windows_devices = std::make_unique<windows_pci_listing>(list_windows_pci_devices());
    look.real_boards_hint =
        "To diagnose real boards, run zelk.exe doctor with the bridge maker's PlxApi.dll: beside "
        "zelk.dll in place of the simulator's, or first on PATH (docs/windows.md).";
    return look;
}

} // namespace zelk_tool
