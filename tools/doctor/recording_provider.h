/* SPDX-License-Identifier: MIT */
// The bridge SDK provider of the doctor's own copy of the library (linked_library.h): the six
// operations, defined in the tool under the copy's names, forward each call to the provider the
// process loaded for libzelk.so.1 / zelk.dll (the same simulated bus, the same PCI files, the
// same vendor SDK) and record it (sdk_recording.h). An operation that provider lacks answers no
// success and is recorded as missing.
#ifndef ZELK_TOOLS_RECORDING_PROVIDER_H
#define ZELK_TOOLS_RECORDING_PROVIDER_H

#include "doctor/sdk_recording.h"
#include "sdk/bridge_sdk.h"

#include <vector>

namespace zelk_tool {

using find_operation = sdk_status(BRIDGE_SDK_CALL *)(device_location *, uint32_t *);
using read_config_operation = uint32_t(BRIDGE_SDK_CALL *)(uint32_t, uint32_t, uint32_t,
                                                          sdk_status *);
using open_operation = sdk_status(BRIDGE_SDK_CALL *)(device_location *, sdk_handle *);
using close_operation = sdk_status(BRIDGE_SDK_CALL *)(sdk_handle);
using port_operation = sdk_status(BRIDGE_SDK_CALL *)(sdk_handle, uint32_t, uint32_t, uint32_t *);

// A provider's six operations; null where it lacks one.
struct provider_operations {
    find_operation find = nullptr;
    read_config_operation read_config = nullptr;
    open_operation open = nullptr;
    close_operation close = nullptr;
    port_operation port_read = nullptr;
    port_operation port_write = nullptr;
};

// The operations a provider exports under their names, as `lookup` finds them.
provider_operations operations_found(void *(*lookup)(const char *name));

// The operations among the six that are null, in the order of sdk_operation.
std::vector<sdk_operation> missing_operations(const provider_operations &operations);

// Where the recording provider forwards from now on.
void forward_to(const provider_operations &operations);

} // namespace zelk_tool

#endif
