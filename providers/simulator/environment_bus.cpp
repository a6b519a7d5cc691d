// SPDX-License-Identifier: MIT
// The bus libPlxApi serves, in the user's dialect, and the six SDK operations it answers: built
// from ZELK_SIM_BOARDS or ZELK_SIM_CONFIG when the simulator is loaded, freed when it is unloaded.
#include "sdk_operations.h"
#include "served_bus.h"

#include <atomic>

namespace zelk_sim {

namespace {

simulated_bus *served = nullptr;

// What the six operations answer from: none while the simulator unloads.
std::atomic<simulated_bus *> answering{nullptr};

// The environment is read when the simulator is loaded, not at its first call, so a bad value
// is reported even by a program that never reaches the bus.
const bool built_at_load = (served_bus(), true);

// The bus goes with the simulator, from its finalizer rather than a static destructor: static
// destructors run at exit before the finalizers of the libraries loaded, and libzelk.so's
// finalizer still closes its boards through the bus. The loader runs this finalizer after
// libzelk.so's (a library's finalizer runs after those of the libraries that need it).
__attribute__((destructor)) void free_the_bus() {
    if (served == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::recursive_mutex> held(served->mutex);
        answering.store(nullptr);
    }
    delete served;
    served = nullptr;
}

// The served bus, locked for the length of one operation; false once it is gone.
class operated_bus {
public:
    operated_bus() : bus_(answering.load()) {
        if (bus_ != nullptr) {
            lock_ = std::unique_lock<std::recursive_mutex>(bus_->mutex);
        }
    }
    explicit operator bool() const { return bus_ != nullptr; }
    simulated_bus &operator*() const { return *bus_; }

private:
    simulated_bus *bus_;
    std::unique_lock<std::recursive_mutex> lock_;
};

// With no bus the bus is empty: nothing to find, open or reach.
constexpr sdk_status NO_BUS = ZELK_SIM_STATUS_NO_DEVICE;
constexpr uint32_t ABSENT_DEVICE_REGISTER = 0xFFFFFFFF;

} // namespace

simulated_bus &served_bus() {
    if (served == nullptr) {
        served = new simulated_bus;
        reload_served_bus();
        answering.store(served);
    }
    return *served;
}

bool load_served_bus(const std::string &text, std::string &error) {
    return load_text(served_bus(), text, error);
}

bool apply_to_served_bus(const std::string &text, std::string &error) {
    return apply_text(served_bus(), text, error);
}

} // namespace zelk_sim

using namespace zelk_sim;

extern "C" {

sdk_status BRIDGE_SDK_CALL PlxPciDeviceFind(device_location *location, uint32_t *request) {
    const operated_bus bus;
    return bus ? find_device(*bus, location, request) : NO_BUS;
}

uint32_t BRIDGE_SDK_CALL PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number,
                                                  uint32_t offset, sdk_status *status) {
    sdk_status ignored = 0;
    sdk_status &answer = status != nullptr ? *status : ignored;
    const operated_bus bus;
    if (!bus) {
        answer = NO_BUS;
        return ABSENT_DEVICE_REGISTER;
    }
    return read_config(*bus, bus_number, slot_number, offset, answer);
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    const operated_bus bus;
    return bus ? open_device(*bus, location, handle) : NO_BUS;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceClose(sdk_handle handle) {
    const operated_bus bus;
    return bus ? close_device(*bus, handle) : NO_BUS;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortRead(sdk_handle handle, uint32_t port, uint32_t access_size,
                                         uint32_t *value) {
    const operated_bus bus;
    return bus ? read_port(*bus, handle, port, access_size, value) : NO_BUS;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortWrite(sdk_handle handle, uint32_t port, uint32_t access_size,
                                          uint32_t *value) {
    const operated_bus bus;
    return bus ? write_port(*bus, handle, port, access_size, value) : NO_BUS;
}

} // extern "C"
