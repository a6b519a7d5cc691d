// SPDX-License-Identifier: MIT
// The six bridge SDK operations over Linux's PCI files. Handles name entries of the table of
// open devices; port accesses are one-byte preads and pwrites on the device's resource2 file at
// port - window start. The library above calls from one thread at a time, but a program that
// breaks that rule must get wrong counts at worst, never a crash or a leaked descriptor: every
// operation holds one mutex over the list snapshot and the open-device tables.
#include "sdk/bridge_sdk.h"

#include "sysfs/device_list.h"
#include "sysfs/io_window.h"
#include "sysfs/open_devices.h"
#include "sysfs/pci_config.h"
#include "sysfs/sysfs_files.h"

#include <pthread.h>

#include <cstring>

namespace {

// A plain pthread mutex, not std::mutex: it needs no C++ runtime, so the provider stays a
// library of the C library alone, and it has no destructor to run before a late close.
pthread_mutex_t operations_mutex = PTHREAD_MUTEX_INITIALIZER;

// Holds the mutex for the rest of the calling operation.
struct serialized_operation {
    serialized_operation() { (void)pthread_mutex_lock(&operations_mutex); }
    ~serialized_operation() { (void)pthread_mutex_unlock(&operations_mutex); }
    serialized_operation(const serialized_operation &) = delete;
    serialized_operation &operator=(const serialized_operation &) = delete;
    serialized_operation(serialized_operation &&) = delete;
    serialized_operation &operator=(serialized_operation &&) = delete;
};

// A child made by fork() without exec (a worker pool, a multiprocessing child of a Python
// program) inherits the parent's descriptors, and with them the open files that hold the boards'
// locks: the parent's next discovery would find its own boards busy, and the child, which never
// opened them, would hold them once the parent is gone. So the child closes its copies at once
// and starts with no device open. The mutex is held across the fork, so that the child finds the
// tables whole rather than halfway through another thread's call.
void before_fork() {
    (void)pthread_mutex_lock(&operations_mutex);
}

void after_fork_in_parent() {
    (void)pthread_mutex_unlock(&operations_mutex);
}

void after_fork_in_child() {
    forget_open_devices();
    (void)pthread_mutex_unlock(&operations_mutex);
}

__attribute__((constructor)) void handle_forks() {
    (void)pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
}

// The list the last counting search took. The per-index searches of a discovery walk read it,
// so their indices refer to the same list as the count did, even if a device comes or goes
// meanwhile; a new counting search, or a change of root, takes a fresh one.
device_list snapshot;
bool snapshot_taken = false;

const device_list *fresh_list(sysfs_problem *problem) {
    *problem = scan_devices(sysfs_root(), &snapshot);
    snapshot_taken = !is_problem(*problem);
    return snapshot_taken ? &snapshot : nullptr;
}

const device_list *current_list(sysfs_problem *problem) {
    if (snapshot_taken && std::strcmp(snapshot.root, sysfs_root()) == 0) {
        *problem = SYSFS_NO_PROBLEM;
        return &snapshot;
    }
    return fresh_list(problem);
}

uint32_t count_matches(const device_list &list, const device_location &location) {
    uint32_t matches = 0;
    for (uint32_t position = 0; position < list.count; ++position) {
        matches += device_matches(list.devices[position], location) ? 1U : 0U;
    }
    return matches;
}

const listed_device *match_at(const device_list &list, const device_location &location,
                              uint32_t index) {
    uint32_t seen = 0;
    for (uint32_t position = 0; position < list.count; ++position) {
        if (device_matches(list.devices[position], location) && seen++ == index) {
            return &list.devices[position];
        }
    }
    return nullptr;
}

// The device's folder may have changed since the list was taken; a port of someone else's
// device must never be opened, so its vendor is read once more.
sysfs_problem confirm_vendor(const char *root, const listed_device &device) {
    uint32_t identity = 0;
    const sysfs_problem problem =
        read_config_register(root, device.name, IDENTITY_REGISTER, &identity);
    if (is_problem(problem)) {
        return problem;
    }
    constexpr uint32_t VENDOR_MASK = 0xFFFF;
    return (identity & VENDOR_MASK) == LISTED_VENDOR_ID ? SYSFS_NO_PROBLEM
                                                        : problem_of(sysfs_not_listed);
}

sysfs_problem open_window(const char *root, const listed_device &device, sdk_handle *handle) {
    sysfs_problem problem = confirm_vendor(root, device);
    io_window window{};
    if (!is_problem(problem)) {
        problem = read_io_window(root, device.name, &window);
    }
    char path[SYSFS_PATH_SIZE];
    if (!is_problem(problem)) {
        problem = device_file_path(root, device.name, "resource2", sysfs_file_resource2, path,
                                   sizeof path);
    }
    if (is_problem(problem)) {
        return problem;
    }
    return open_board(path, window, handle);
}

// The open device of a one-byte access and the access's resource2 offset; null, with the
// reason in *problem, when the access is refused.
const open_device *locate_port(sdk_handle handle, uint32_t port, uint32_t access_size,
                               const void *value, uint64_t *offset, sysfs_problem *problem) {
    const open_device *device = find_open_device(handle);
    if (value == nullptr) {
        *problem = problem_of(sysfs_bad_argument);
    } else if (device == nullptr) {
        *problem = problem_of(sysfs_not_open);
    } else if (access_size != SDK_ACCESS_8BIT) {
        *problem = problem_of(sysfs_access_size);
    } else if (!window_holds(device->window, port)) {
        *problem = problem_of(sysfs_outside_window);
    } else {
        *offset = port - device->window.start;
        return device;
    }
    return nullptr;
}

} // namespace

extern "C" {

sdk_status BRIDGE_SDK_CALL PlxPciDeviceFind(device_location *location, uint32_t *request) {
    const serialized_operation serialized;
    if (location == nullptr || request == nullptr) {
        return status_of(problem_of(sysfs_bad_argument));
    }
    sysfs_problem problem = SYSFS_NO_PROBLEM;
    if (*request == SDK_COUNT_REQUEST) {
        const device_list *list = fresh_list(&problem);
        if (list != nullptr) {
            *request = count_matches(*list, *location);
        }
        return status_of(problem);
    }
    const device_list *list = current_list(&problem);
    if (list == nullptr) {
        return status_of(problem);
    }
    const listed_device *device = match_at(*list, *location, *request);
    if (device == nullptr) {
        return status_of(problem_of(sysfs_no_such_index));
    }
    location->vendor_id = device->vendor_id;
    location->device_id = device->device_id;
    location->bus_number = sdk_bus_number(device->address);
    location->slot_number = sdk_slot_number(device->address);
    return SDK_SUCCESS;
}

uint32_t BRIDGE_SDK_CALL PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number,
                                                  uint32_t offset, sdk_status *status) {
    const serialized_operation serialized;
    pci_address address{};
    char name[PCI_ADDRESS_NAME_SIZE];
    sysfs_problem problem = problem_of(sysfs_bad_argument);
    uint32_t value = 0;
    if (address_of_sdk_numbers(bus_number, slot_number, &address) &&
        format_pci_address(address, name, sizeof name)) {
        problem = read_config_register(sysfs_root(), name, offset, &value);
    }
    if (status != nullptr) {
        *status = status_of(problem);
    }
    return is_problem(problem) ? 0 : value;
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    const serialized_operation serialized;
    if (location == nullptr || handle == nullptr) {
        return status_of(problem_of(sysfs_bad_argument));
    }
    sysfs_problem problem = SYSFS_NO_PROBLEM;
    const device_list *list = current_list(&problem);
    if (list == nullptr) {
        return status_of(problem);
    }
    const listed_device *device = match_at(*list, *location, 0);
    if (device == nullptr) {
        return status_of(problem_of(sysfs_not_listed));
    }
    return status_of(open_window(list->root, *device, handle));
}

sdk_status BRIDGE_SDK_CALL PlxPciDeviceClose(sdk_handle handle) {
    const serialized_operation serialized;
    return status_of(remove_open_device(handle));
}

sdk_status BRIDGE_SDK_CALL PlxIoPortRead(sdk_handle handle, uint32_t port, uint32_t access_size,
                                         uint32_t *value) {
    const serialized_operation serialized;
    sysfs_problem problem = SYSFS_NO_PROBLEM;
    uint64_t offset = 0;
    const open_device *device = locate_port(handle, port, access_size, value, &offset, &problem);
    if (device == nullptr) {
        return status_of(problem);
    }
    unsigned char byte = 0;
    problem = read_descriptor_at(device->descriptor, sysfs_file_resource2, offset, &byte, 1);
    if (!is_problem(problem)) {
        *value = byte;
    }
    return status_of(problem);
}

sdk_status BRIDGE_SDK_CALL PlxIoPortWrite(sdk_handle handle, uint32_t port, uint32_t access_size,
                                          uint32_t *value) {
    const serialized_operation serialized;
    sysfs_problem problem = SYSFS_NO_PROBLEM;
    uint64_t offset = 0;
    const open_device *device = locate_port(handle, port, access_size, value, &offset, &problem);
    if (device == nullptr) {
        return status_of(problem);
    }
    constexpr uint32_t BYTE_MASK = 0xFF;
    const auto byte = static_cast<unsigned char>(*value & BYTE_MASK);
    return status_of(
        write_descriptor_at(device->descriptor, sysfs_file_resource2, offset, &byte, 1));
}

} // extern "C"
