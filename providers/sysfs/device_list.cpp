// SPDX-License-Identifier: MIT
#include "sysfs/device_list.h"

#include "sysfs/pci_config.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t ID_MASK = 0xFFFF;
constexpr uint32_t DEVICE_ID_SHIFT = 16;

// Keeps the list sorted as devices arrive in folder order; when full, a device that sorts
// after every listed one is dropped, else the last one is.
void insert_sorted(device_list *list, const listed_device &device) {
    uint32_t position = list->count;
    while (position > 0 && address_before(device.address, list->devices[position - 1].address)) {
        --position;
    }
    if (list->count == MOST_LISTED_DEVICES) {
        list->cut = true;
        if (position == MOST_LISTED_DEVICES) {
            return;
        }
        --list->count;
    }
    for (uint32_t moved = list->count; moved > position; --moved) {
        list->devices[moved] = list->devices[moved - 1];
    }
    list->devices[position] = device;
    ++list->count;
}

bool field_matches(uint32_t wanted, uint32_t actual) {
    return wanted == SDK_ANY || wanted == actual;
}

} // namespace

sysfs_problem scan_devices(const char *root, device_list *list, entry_visitor visitor,
                           void *context) {
    list->count = 0;
    list->cut = false;
    const size_t root_length = std::strlen(root);
    if (root_length >= sizeof list->root) {
        list->root[0] = '\0';
        return problem_of(sysfs_path_too_long, sysfs_file_root);
    }
    std::memcpy(list->root, root, root_length + 1);

    DIR *folder = opendir(root);
    if (folder == nullptr) {
        return problem_from_errno(sysfs_file_root, errno);
    }
    for (const dirent *entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        scanned_entry scanned{};
        scanned.name = entry->d_name;
        if (!parse_pci_address(entry->d_name, &scanned.address)) {
            continue;
        }
        uint32_t identity = 0;
        scanned.identity_problem =
            read_config_register(root, entry->d_name, IDENTITY_REGISTER, &identity);
        scanned.vendor_id = identity & ID_MASK;
        scanned.device_id = identity >> DEVICE_ID_SHIFT;
        if (visitor != nullptr) {
            visitor(context, scanned);
        }
        if (is_problem(scanned.identity_problem) || scanned.vendor_id != LISTED_VENDOR_ID) {
            continue;
        }
        listed_device device{};
        device.address = scanned.address;
        std::memcpy(device.name, entry->d_name, std::strlen(entry->d_name) + 1);
        device.vendor_id = scanned.vendor_id;
        device.device_id = scanned.device_id;
        insert_sorted(list, device);
    }
    (void)closedir(folder);
    return SYSFS_NO_PROBLEM;
}

bool device_matches(const listed_device &device, const device_location &location) {
    return field_matches(location.vendor_id, device.vendor_id) &&
           field_matches(location.device_id, device.device_id) &&
           field_matches(location.bus_number, sdk_bus_number(device.address)) &&
           field_matches(location.slot_number, sdk_slot_number(device.address)) &&
           location.serial_number[0] == '\0';
}
