// SPDX-License-Identifier: MIT
#include "doctor/sdk_recording.h"

#include <mutex>

namespace zelk_tool {

namespace {

std::mutex active_mutex; // guards `active` and the calls of every recording
sdk_recording *active = nullptr;

} // namespace

const char *operation_name(sdk_operation operation) {
    switch (operation) {
    case sdk_operation::find:
        return "PlxPciDeviceFind";
    case sdk_operation::read_config:
        return "PlxPciConfigRegisterRead";
    case sdk_operation::open:
        return "PlxPciDeviceOpen";
    case sdk_operation::close:
        return "PlxPciDeviceClose";
    case sdk_operation::port_read:
        return "PlxIoPortRead";
    case sdk_operation::port_write:
        return "PlxIoPortWrite";
    }
    return "";
}

sdk_recording::sdk_recording() {
    const std::lock_guard<std::mutex> lock(active_mutex);
    active = this;
}

sdk_recording::~sdk_recording() {
    const std::lock_guard<std::mutex> lock(active_mutex);
    active = nullptr;
}

std::vector<sdk_call> sdk_recording::calls() const {
    const std::lock_guard<std::mutex> lock(active_mutex);
    return calls_;
}

void record_sdk_call(const sdk_call &call) {
    const std::lock_guard<std::mutex> lock(active_mutex);
    if (active != nullptr) {
        active->calls_.push_back(call);
    }
}

} // namespace zelk_tool
