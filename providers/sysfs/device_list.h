/* SPDX-License-Identifier: MIT */
// The devices the backend lists: the entries of the PCI devices folder whose configuration
// space shows the bridge maker's vendor ID, in ascending address order. The bridge maker's own
// SDK lists only the devices its driver serves; listing every PCI device would put a PC's
// chipset at the low indices that discovery walks, and it would find no board.
#ifndef ZELK_SDK_SYSFS_DEVICE_LIST_H
#define ZELK_SDK_SYSFS_DEVICE_LIST_H

#include "hardware/counter_board.h"
#include "sdk/bridge_sdk.h"
#include "sysfs/pci_address.h"
#include "sysfs/sysfs_files.h"
#include "sysfs/sysfs_problem.h"

#include <cstdint>

// The bridge maker (PLX Technology), whose devices the backend lists.
constexpr uint32_t LISTED_VENDOR_ID = BRIDGE_VENDOR_ID;

// A machine holds a handful of the bridge maker's devices; past this many, those with the
// highest addresses are left out (and the list says it was cut).
constexpr uint32_t MOST_LISTED_DEVICES = 64;

struct listed_device {
    pci_address address;
    char name[PCI_ADDRESS_NAME_SIZE];
    uint32_t vendor_id;
    uint32_t device_id;
};

struct device_list {
    char root[SYSFS_PATH_SIZE]; // the folder the list was taken from
    listed_device devices[MOST_LISTED_DEVICES];
    uint32_t count;
    bool cut; // more devices qualified than the list holds
};

// What the scan saw of one folder entry, for diagnosis. `identity_problem` tells why its
// vendor and device IDs could not be read; then it is neither listed nor known not to be.
struct scanned_entry {
    const char *name;
    pci_address address;
    sysfs_problem identity_problem;
    uint32_t vendor_id;
    uint32_t device_id;
};

// Called for every entry whose name is a PCI address, in folder order.
using entry_visitor = void (*)(void *context, const scanned_entry &entry);

// Lists the devices under `root` into *list. A problem is returned only when the folder itself
// cannot be listed; entries that cannot be read are left out (and shown to `visitor`).
sysfs_problem scan_devices(const char *root, device_list *list, entry_visitor visitor = nullptr,
                           void *context = nullptr);

// True when a listed device matches a location record: each ID and number equal or SDK_ANY,
// and the serial-number text empty (this backend knows no serial numbers).
bool device_matches(const listed_device &device, const device_location &location);

#endif
