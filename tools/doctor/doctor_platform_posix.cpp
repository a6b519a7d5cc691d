// SPDX-License-Identifier: MIT
#include "doctor/doctor_platform.h"

#include "platform/sdk_provider.h"

namespace zelk_tool {

namespace {

using look_function = int32_t (*)(zelk_sysfs_bus *, uint32_t);
using device_function = int32_t (*)(uint32_t, zelk_sysfs_device *, uint32_t);
using status_text_function = int32_t (*)(uint32_t, char *, uint32_t);

template <typename Function>
Function provider_function(const char *name) {
    return reinterpret_cast<Function>(sdk_provider_function(name));
}

// A fresh look, when the loaded provider is the Linux PCI-file provider; null for any other.
std::unique_ptr<sysfs_view> look_through_sysfs_provider() {
    const auto look = provider_function<look_function>("zelk_sysfs_look");
    const auto device_at = provider_function<device_function>("zelk_sysfs_device_at");
    if (look == nullptr || device_at == nullptr) {
        return nullptr;
    }
    auto view = std::make_unique<sysfs_view>();
    if (look(&view->bus, sizeof view->bus) != 1) {
        return nullptr; // a provider built from another zelk_sysfs.h
    }
    for (uint32_t position = 0; position < view->bus.devices; ++position) {
        zelk_sysfs_device device{};
        if (device_at(position, &device, sizeof device) != 1) {
            break;
        }
        view->devices.push_back(device);
    }
    return view;
}

std::string provider_status_text(uint32_t status) {
    const auto status_text = provider_function<status_text_function>("zelk_sysfs_status_text");
    char text[ZELK_SYSFS_TEXT_SIZE] = {};
    if (status_text == nullptr || status_text(status, text, sizeof text) != 1) {
        return "";
    }
    return text;
}

} // namespace

platform_look look_at_platform() {
    platform_look look;
    look.view = look_through_sysfs_provider();
    look.status_text = provider_status_text;
    look.real_boards_hint =
        "To diagnose real boards, run zelk doctor over the Linux PCI-file provider: the "
        "installed zelk without zelk-sim, or a build with -DZELK_SDK=sysfs "
        "(docs/real-boards-linux.md).";
    return look;
}

} // namespace zelk_tool
