// SPDX-License-Identifier: MIT
#include "doctor/sysfs_view.h"

#include <dlfcn.h>

namespace zelk_tool {

namespace {

using look_function = int32_t (*)(zelk_sysfs_bus *, uint32_t);
using device_function = int32_t (*)(uint32_t, zelk_sysfs_device *, uint32_t);
using status_text_function = int32_t (*)(uint32_t, char *, uint32_t);

template <typename Function>
Function provider_function(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

} // namespace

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

} // namespace zelk_tool
