// SPDX-License-Identifier: MIT
#include "doctor/sdk_recording.h"

#include <atomic>
#include <mutex>

namespace zelk_tool {

namespace {

// Constant-initialized, so the operations may look at them before any constructor of the tool
// has run. The flag spares every port access of a watch the lock.
std::atomic<bool> recording_on{false};
std::mutex active_mutex; // guards `active` and the calls of every recording
sdk_recording *active = nullptr;

} // namespace

sdk_recording::sdk_recording() {
    const std::lock_guard<std::mutex> lock(active_mutex);
    active = this;
    recording_on.store(true);
}

sdk_recording::~sdk_recording() {
    const std::lock_guard<std::mutex> lock(active_mutex);
    recording_on.store(false);
    active = nullptr;
}

std::vector<sdk_call> sdk_recording::calls() const {
    const std::lock_guard<std::mutex> lock(active_mutex);
    return calls_;
}

bool sdk_recording_on() {
    return recording_on.load(std::memory_order_relaxed);
}

void record_sdk_call(const sdk_call &call) {
    const std::lock_guard<std::mutex> lock(active_mutex);
    if (active != nullptr) {
        active->calls_.push_back(call);
    }
}

} // namespace zelk_tool
