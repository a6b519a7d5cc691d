// SPDX-License-Identifier: MIT
// Compiled with the copy's names (doctor_library_names.h, forced in by the build): the six
// definitions below are the operations the copy calls, not the provider's, which keep their
// own names in the provider library.
#include "doctor/recording_provider.h"

namespace zelk_tool {

namespace {

// What an operation the provider lacks answers: any status but the one success.
constexpr sdk_status NOT_PROVIDED = 0;

provider_operations forwarded;

// A function of the provider, held as void *, as the operation it is.
template <typename Operation>
Operation as_operation(void *function) {
    return reinterpret_cast<Operation>(function);
}

recorded_location recorded(const device_location *location) {
    if (location == nullptr) {
        return {};
    }
    return {location->vendor_id, location->device_id, location->bus_number, location->slot_number};
}

sdk_call call_of(sdk_operation operation, bool provided, sdk_status status) {
    sdk_call call;
    call.operation = operation;
    call.missing = !provided;
    call.status = status;
    call.succeeded = provided && status == SDK_SUCCESS;
    return call;
}

} // namespace

provider_operations operations_found(void *(*lookup)(const char *name)) {
    provider_operations found;
    found.find = as_operation<find_operation>(lookup(operation_name(sdk_operation::find)));
    found.read_config =
        as_operation<read_config_operation>(lookup(operation_name(sdk_operation::read_config)));
    found.open = as_operation<open_operation>(lookup(operation_name(sdk_operation::open)));
    found.close = as_operation<close_operation>(lookup(operation_name(sdk_operation::close)));
    found.port_read =
        as_operation<port_operation>(lookup(operation_name(sdk_operation::port_read)));
    found.port_write =
        as_operation<port_operation>(lookup(operation_name(sdk_operation::port_write)));
    return found;
}

std::vector<sdk_operation> missing_operations(const provider_operations &operations) {
    const std::pair<sdk_operation, bool> provided[] = {
        {sdk_operation::find, operations.find != nullptr},
        {sdk_operation::read_config, operations.read_config != nullptr},
        {sdk_operation::open, operations.open != nullptr},
        {sdk_operation::close, operations.close != nullptr},
        {sdk_operation::port_read, operations.port_read != nullptr},
        {sdk_operation::port_write, operations.port_write != nullptr},
    };
    std::vector<sdk_operation> missing;
    for (const auto &[operation, present] : provided) {
        if (!present) {
            missing.push_back(operation);
        }
    }
    return missing;
}

void forward_to(const provider_operations &operations) {
    forwarded = operations;
}

} // namespace zelk_tool

using zelk_tool::forwarded;
using zelk_tool::sdk_call;
using zelk_tool::sdk_operation;

extern "C" {

sdk_status BRIDGE_SDK_CALL PlxPciDeviceFind(device_location *location, uint32_t *request) {
    const zelk_tool::recorded_location handed_in = zelk_tool::recorded(location);
    const uint32_t asked = request == nullptr ? 0 : *request;
    const bool provided = forwarded.find != nullptr;
    const sdk_status status =
        provided ? forwarded.find(location, request) : zelk_tool::NOT_PROVIDED;
    sdk_call call = zelk_tool::call_of(sdk_operation::find, provided, status);
    call.location = handed_in;
    call.found = zelk_tool::recorded(location);
    call.count_request = asked == SDK_COUNT_REQUEST;
    call.request = asked;
    call.answer = request == nullptr ? 0 : *request;
    zelk_tool::record_sdk_call(call);
    return status;
}

uint32_t BRIDGE_SDK_CALL PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number,
                                                  uint32_t offset, sdk_status *status) {
    const bool provided = forwarded.read_config != nullptr;
    sdk_status answered = zelk_tool::NOT_PROVIDED;
    const uint32_t value =
        provided ? forwarded.read_config(bus_number, slot_number, offset, &answered) : 0;
    if (status != nullptr) {
        *status = answered;
    }
    sdk_call call = zelk_tool::call_of(sdk_operation::read_config, provided, answered);
    call.location.bus_number = bus_number;
    call.location.slot_number = slot_number;
    call.offset = offset;
    call.value = call.succeeded ? value : 0;
    zelk_tool::record_sdk_call(call);
    return value;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    const bool provided = forwarded.open != nullptr;
    const sdk_status status = provided ? forwarded.open(location, handle) : zelk_tool::NOT_PROVIDED;
    sdk_call call = zelk_tool::call_of(sdk_operation::open, provided, status);
    call.location = zelk_tool::recorded(location);
    call.handle = handle != nullptr && call.succeeded ? *handle : 0;
    zelk_tool::record_sdk_call(call);
    return status;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceClose(sdk_handle handle) {
    const bool provided = forwarded.close != nullptr;
    const sdk_status status = provided ? forwarded.close(handle) : zelk_tool::NOT_PROVIDED;
    sdk_call call = zelk_tool::call_of(sdk_operation::close, provided, status);
    call.handle = handle;
    zelk_tool::record_sdk_call(call);
    return status;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortRead(sdk_handle handle, uint32_t port, uint32_t access_size,
                                         uint32_t *value) {
    const bool provided = forwarded.port_read != nullptr;
    const sdk_status status =
        provided ? forwarded.port_read(handle, port, access_size, value) : zelk_tool::NOT_PROVIDED;
    sdk_call call = zelk_tool::call_of(sdk_operation::port_read, provided, status);
    call.handle = handle;
    call.port = port;
    call.value = value != nullptr && call.succeeded ? *value : 0;
    zelk_tool::record_sdk_call(call);
    return status;
}

sdk_status BRIDGE_SDK_CALL PlxIoPortWrite(sdk_handle handle, uint32_t port, uint32_t access_size,
                                          uint32_t *value) {
    const bool provided = forwarded.port_write != nullptr;
    const uint32_t written = value == nullptr ? 0 : *value;
    const sdk_status status =
        provided ? forwarded.port_write(handle, port, access_size, value) : zelk_tool::NOT_PROVIDED;
    sdk_call call = zelk_tool::call_of(sdk_operation::port_write, provided, status);
    call.handle = handle;
    call.port = port;
    call.value = written;
    zelk_tool::record_sdk_call(call);
    return status;
}

} // extern "C"
