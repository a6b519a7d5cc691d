// SPDX-License-Identifier: MIT
// The six bridge SDK operations, defined by the tool itself and exported from it (sdk_shim.list),
// so that libzelk.so's calls bind to these before the provider's: an executable comes first in
// the loader's lookup order. Each one forwards to the next definition in that order, the
// provider that the loader found (the simulator, the Linux PCI-file provider or a vendor SDK),
// and records the call while a recording runs (sdk_recording.h). The library discovers its
// boards when it is loaded, before main, so nothing here waits for a constructor of the tool.
#include "doctor/sdk_recording.h"
#include "sdk/bridge_sdk.h"

#include <dlfcn.h>

#include <atomic>

namespace {

using find_operation = sdk_status(BRIDGE_SDK_CALL *)(device_location *, uint32_t *);
using read_config_operation = uint32_t(BRIDGE_SDK_CALL *)(uint32_t, uint32_t, uint32_t,
                                                          sdk_status *);
using open_operation = sdk_status(BRIDGE_SDK_CALL *)(device_location *, sdk_handle *);
using close_operation = sdk_status(BRIDGE_SDK_CALL *)(sdk_handle);
using port_operation = sdk_status(BRIDGE_SDK_CALL *)(sdk_handle, uint32_t, uint32_t, uint32_t *);

// What an operation answers when no library after the tool defines it: any status but success.
constexpr sdk_status NO_PROVIDER = 0;

// The provider's definition of the operation `name`, looked up at its first call.
template <typename Operation>
Operation provider_operation(std::atomic<Operation> &found, const char *name) {
    Operation operation = found.load(std::memory_order_acquire);
    if (operation == nullptr) {
        operation = reinterpret_cast<Operation>(dlsym(RTLD_NEXT, name));
        found.store(operation, std::memory_order_release);
    }
    return operation;
}

zelk_tool::recorded_location recorded(const device_location *location) {
    if (location == nullptr) {
        return {};
    }
    return {location->vendor_id, location->device_id, location->bus_number, location->slot_number};
}

zelk_tool::sdk_call call_of(zelk_tool::sdk_operation operation, sdk_status status) {
    zelk_tool::sdk_call call;
    call.operation = operation;
    call.status = status;
    call.succeeded = status == SDK_SUCCESS;
    return call;
}

} // namespace

extern "C" {

sdk_status BRIDGE_SDK_CALL PlxPciDeviceFind(device_location *location, uint32_t *request) {
    static std::atomic<find_operation> found{nullptr};
    const find_operation provider = provider_operation(found, "PlxPciDeviceFind");
    if (!zelk_tool::sdk_recording_on()) {
        return provider == nullptr ? NO_PROVIDER : provider(location, request);
    }
    const zelk_tool::recorded_location handed_in = recorded(location);
    const uint32_t asked = request == nullptr ? 0 : *request;
    const sdk_status status = provider == nullptr ? NO_PROVIDER : provider(location, request);
    zelk_tool::sdk_call call = call_of(zelk_tool::sdk_operation::find, status);
    call.location = handed_in;
    call.found = recorded(location);
    call.count_request = asked == SDK_COUNT_REQUEST;
    call.request = asked;
    call.answer = request == nullptr ? 0 : *request;
    zelk_tool::record_sdk_call(call);
    return status;
}

uint32_t BRIDGE_SDK_CALL PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number,
                                                  uint32_t offset, sdk_status *status) {
    static std::atomic<read_config_operation> found{nullptr};
    const read_config_operation provider = provider_operation(found, "PlxPciConfigRegisterRead");
    if (provider == nullptr) {
        if (status != nullptr) {
            *status = NO_PROVIDER;
        }
        return 0;
    }
    if (!zelk_tool::sdk_recording_on()) {
        return provider(bus_number, slot_number, offset, status);
    }
    sdk_status answered = NO_PROVIDER;
    const uint32_t value = provider(bus_number, slot_number, offset, &answered);
    if (status != nullptr) {
        *status = answered;
    }
    zelk_tool::sdk_call call = call_of(zelk_tool::sdk_operation::read_config, answered);
    call.location.bus_number = bus_number;
    call.location.slot_number = slot_number;
    call.offset = offset;
    call.value = value;
    zelk_tool::record_sdk_call(call);
    return value;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    static std::atomic<open_operation> found{nullptr};
    const open_operation provider = provider_operation(found, "PlxPciDeviceOpen");
    const sdk_status status = provider == nullptr ? NO_PROVIDER : provider(location, handle);
    if (zelk_tool::sdk_recording_on()) {
        zelk_tool::sdk_call call = call_of(zelk_tool::sdk_operation::open, status);
        call.location = recorded(location);
        call.handle = handle != nullptr && call.succeeded ? *handle : 0;
        zelk_tool::record_sdk_call(call);
    }
    return status;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceClose(sdk_handle handle) {
    static std::atomic<close_operation> found{nullptr};
    const close_operation provider = provider_operation(found, "PlxPciDeviceClose");
    const sdk_status status = provider == nullptr ? NO_PROVIDER : provider(handle);
    if (zelk_tool::sdk_recording_on()) {
        zelk_tool::sdk_call call = call_of(zelk_tool::sdk_operation::close, status);
        call.handle = handle;
        zelk_tool::record_sdk_call(call);
    }
    return status;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortRead(sdk_handle handle, uint32_t port, uint32_t access_size,
                                         uint32_t *value) {
    static std::atomic<port_operation> found{nullptr};
    const port_operation provider = provider_operation(found, "PlxIoPortRead");
    const sdk_status status =
        provider == nullptr ? NO_PROVIDER : provider(handle, port, access_size, value);
    if (zelk_tool::sdk_recording_on()) {
        zelk_tool::sdk_call call = call_of(zelk_tool::sdk_operation::port_read, status);
        call.handle = handle;
        call.port = port;
        call.value = value != nullptr && call.succeeded ? *value : 0;
        zelk_tool::record_sdk_call(call);
    }
    return status;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortWrite(sdk_handle handle, uint32_t port, uint32_t access_size,
                                          uint32_t *value) {
    static std::atomic<port_operation> found{nullptr};
    const port_operation provider = provider_operation(found, "PlxIoPortWrite");
    const uint32_t written = value == nullptr ? 0 : *value;
    const sdk_status status =
        provider == nullptr ? NO_PROVIDER : provider(handle, port, access_size, value);
    if (zelk_tool::sdk_recording_on()) {
        zelk_tool::sdk_call call = call_of(zelk_tool::sdk_operation::port_write, status);
        call.handle = handle;
        call.port = port;
        call.value = written;
        zelk_tool::record_sdk_call(call);
    }
    return status;
}

} // extern "C"
