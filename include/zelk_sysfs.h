/* SPDX-License-Identifier: MIT */
/*
 * What the Linux PCI-file provider (the sysfs libPlxApi.so.1) sees of the bus, for a program
 * that explains it to a user, as `zelk doctor` does: every device of the bridge maker under the
 * PCI devices folder, what the provider read of it and, where a step fails, why and the fix.
 * Plain data and text; usable from C and C++.
 *
 * Only that provider exports these functions, and the library does not call them. A program
 * finds them at run time (dlsym) in whichever provider the loader chose: the simulator and a
 * vendor SDK export none of them.
 */
#ifndef ZELK_SYSFS_H
#define ZELK_SYSFS_H

#include <stdint.h>

#define ZELK_SYSFS_PATH_SIZE 4096
#define ZELK_SYSFS_TEXT_SIZE 160
#define ZELK_SYSFS_NAME_SIZE 16
#define ZELK_SYSFS_LOCKDOWN_SIZE 32
#define ZELK_SYSFS_COMMAND_SIZE 17

/* One step the provider takes for a device, such as reading a file: whether it failed, why in a
 * few words ("resource2: permission denied") and what a user can do about it ("" when there is
 * nothing to do). The value the step reads is known only when it did not fail. */
typedef struct zelk_sysfs_step {
    int32_t failed;
    char problem[ZELK_SYSFS_TEXT_SIZE];
    char fix[ZELK_SYSFS_TEXT_SIZE];
} zelk_sysfs_step;

typedef struct zelk_sysfs_bus {
    char root[ZELK_SYSFS_PATH_SIZE]; /* the PCI devices folder */
    int32_t root_from_variable;      /* 1: ZELK_SYSFS_ROOT chose it */
    int32_t root_variable_ignored;   /* 1: ZELK_SYSFS_ROOT is set, but the process is privileged */
    zelk_sysfs_step listing;         /* of the folder; when it failed, no device was seen */
    /* The kernel's lockdown mode ("none", "integrity", "confidentiality"), "" when unknown. In
     * lockdown the kernel refuses writes to resource2: no channel can be started. */
    char lockdown[ZELK_SYSFS_LOCKDOWN_SIZE];
    uint32_t entries;              /* folder entries named like a PCI address */
    uint32_t other_vendor_entries; /* of them, devices of other vendors, which are not listed */
    uint32_t devices;              /* the devices zelk_sysfs_device_at describes */
    int32_t cut;                   /* 1: there were more devices than described */
} zelk_sysfs_bus;

/* A device of the bridge maker, or a folder entry whose identity could not be read and which
 * so might be one. */
typedef struct zelk_sysfs_device {
    char name[ZELK_SYSFS_NAME_SIZE]; /* the folder's name, its PCI address: "0000:03:00.0" */
    uint32_t bus_number;             /* the SDK's numbers: domain * 256 + bus, */
    uint32_t slot_number;            /* function * 32 + device */
    zelk_sysfs_step identity;        /* vendor and device ID; failed: nothing below is known */
    uint32_t vendor_id;
    uint32_t device_id;
    int32_t list_index;          /* the SDK's index among every listed device; -1 when not listed */
    zelk_sysfs_step subsystem;   /* configuration register 0x2C */
    uint32_t subsystem_register; /* subsystem ID << 16 | subsystem vendor ID */
    zelk_sysfs_step bar2;        /* configuration register 0x18 */
    uint32_t bar2_register;
    zelk_sysfs_step window; /* the kernel's I/O window of base address register 2 */
    uint64_t window_start;
    uint64_t window_end; /* inclusive */
    /* Opening resource2 for reading and writing and taking its lock, as an SDK open does (it is
     * closed again at once). A lock this process holds is no failure: held_here is set. */
    zelk_sysfs_step open;
    int32_t busy;       /* 1: another process holds the lock */
    int32_t held_here;  /* 1: this process holds the lock, for it has the board open */
    int32_t holder_pid; /* of a busy board, as /proc/locks names it; 0 when not known */
    char holder_command[ZELK_SYSFS_COMMAND_SIZE]; /* the holder's command name, "" if unknown */
} zelk_sysfs_device;

#ifdef __cplusplus
extern "C" {
#endif

/* The folder the provider reads the PCI devices from. */
const char *zelk_sysfs_root(void);

/* Takes a fresh look at the bus, as the SDK operations would see it now, and describes it in
 * *bus. `size` is sizeof(zelk_sysfs_bus) as the caller knows it. Returns 1; 0 when bus is null
 * or the size is not the provider's. */
int32_t zelk_sysfs_look(zelk_sysfs_bus *bus, uint32_t size);

/* The device at `position` (0 to bus->devices - 1, in ascending address order) of the last
 * look. Returns 1; 0 when there is no such device, device is null or the size is not
 * sizeof(zelk_sysfs_device) as the provider knows it. */
int32_t zelk_sysfs_device_at(uint32_t position, zelk_sysfs_device *device, uint32_t size);

/* What a status that one of the six operations of this provider answered means, such as "in use
 * by another program", into `text` (zero-terminated, cut to `size`). Returns 1; 0 when the
 * status is none of this provider's failures. */
int32_t zelk_sysfs_status_text(uint32_t status, char *text, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_SYSFS_H */
