/* SPDX-License-Identifier: MIT */
// What the sysfs backend sees on the bus, device by device, for `zelk doctor`: every fact the
// SDK operations would read and, where a step fails, why. It reads only, and opens resource2
// and tries its lock just to learn whether it can (closing it at once, no port touched).
#ifndef ZELK_SDK_SYSFS_SYSFS_DIAGNOSIS_H
#define ZELK_SDK_SYSFS_SYSFS_DIAGNOSIS_H

#include "hardware/counter_board.h"
#include "sysfs/board_lock.h"
#include "sysfs/io_window.h"
#include "sysfs/pci_address.h"
#include "sysfs/sysfs_files.h"
#include "sysfs/sysfs_problem.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t MOST_REPORTED_DEVICES = 64;
constexpr size_t LOCKDOWN_TEXT_SIZE = 32;
constexpr const char *LOCKDOWN_FILE = "/sys/kernel/security/lockdown";

// One folder entry: a listed device (the bridge maker's vendor ID), or one whose configuration
// could not be read and so might be one.
struct device_report {
    pci_address address;
    char name[PCI_ADDRESS_NAME_SIZE];
    uint32_t bus_number; // the SDK's numbers of the device
    uint32_t slot_number;
    sysfs_problem identity_problem; // when set, nothing below was read
    uint32_t vendor_id;
    uint32_t device_id;
    int32_t list_index; // the SDK's index of the device; -1 when it is not listed
    sysfs_problem subsystem_problem;
    uint32_t subsystem_register;
    sysfs_problem bar2_problem;
    uint32_t bar2_register;
    sysfs_problem window_problem;
    io_window window;
    sysfs_problem open_problem; // resource2 for reading and writing, and its lock
    bool held_by_this_process;  // the lock is this process's own: the board is open here
    lock_holder holder;         // of a busy board, when /proc/locks names it
};

struct sysfs_diagnosis {
    char root[SYSFS_PATH_SIZE];
    bool root_from_variable;       // ZELK_SYSFS_ROOT chose the root
    bool root_variable_ignored;    // ZELK_SYSFS_ROOT is set, but this process is privileged
    sysfs_problem root_problem;    // the folder could not be listed; no device was seen
    uint32_t entries;              // folder entries named like a PCI address
    uint32_t other_vendor_entries; // of them, devices of other vendors (not listed)
    device_report devices[MOST_REPORTED_DEVICES]; // ascending address order
    uint32_t device_count;
    bool cut; // more devices than the reports hold
    // The kernel's lockdown mode ("none", "integrity", "confidentiality"), "" when unknown.
    // Under lockdown the kernel refuses writes to resource2.
    char lockdown[LOCKDOWN_TEXT_SIZE];
};

// Looks at the bus under the backend's root, as the SDK operations would see it now.
void diagnose_sysfs(sysfs_diagnosis *diagnosis);

// The selected mode of a lockdown file's text ("none [integrity] confidentiality" gives
// "integrity"); false when the text shows none.
bool parse_lockdown_mode(const char *text, char *mode, size_t size);

#endif
