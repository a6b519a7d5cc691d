// SPDX-License-Identifier: MIT
// What this provider shows a program of the bus (include/zelk_sysfs.h): the diagnosis of
// sysfs_diagnosis.h in plain data and text, so that a tool can explain a device without this
// provider's own headers, and finds the functions only where this provider answers.
#include "zelk_sysfs.h"

#include "sysfs/sysfs_diagnosis.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

namespace {

// The last look, which zelk_sysfs_device_at describes device by device. Guarded: a program may
// call from several threads.
pthread_mutex_t look_mutex = PTHREAD_MUTEX_INITIALIZER;
sysfs_diagnosis last_look;

void copy_text(char *target, size_t size, const char *text) {
    (void)std::snprintf(target, size, "%s", text);
}

void describe_step(const sysfs_problem &problem, zelk_sysfs_step *step) {
    *step = zelk_sysfs_step{};
    if (!is_problem(problem)) {
        return;
    }
    step->failed = 1;
    describe_problem(problem, step->problem, sizeof step->problem);
    copy_text(step->fix, sizeof step->fix, problem_fix(problem));
}

void describe_bus(const sysfs_diagnosis &look, zelk_sysfs_bus *bus) {
    *bus = zelk_sysfs_bus{};
    copy_text(bus->root, sizeof bus->root, look.root);
    bus->root_from_variable = look.root_from_variable ? 1 : 0;
    bus->root_variable_ignored = look.root_variable_ignored ? 1 : 0;
    describe_step(look.root_problem, &bus->listing);
    copy_text(bus->lockdown, sizeof bus->lockdown, look.lockdown);
    bus->entries = look.entries;
    bus->other_vendor_entries = look.other_vendor_entries;
    bus->devices = look.device_count;
    bus->cut = look.cut ? 1 : 0;
}

void describe_device(const device_report &report, zelk_sysfs_device *device) {
    *device = zelk_sysfs_device{};
    copy_text(device->name, sizeof device->name, report.name);
    device->bus_number = report.bus_number;
    device->slot_number = report.slot_number;
    describe_step(report.identity_problem, &device->identity);
    device->vendor_id = report.vendor_id;
    device->device_id = report.device_id;
    device->list_index = report.list_index;
    describe_step(report.subsystem_problem, &device->subsystem);
    device->subsystem_register = report.subsystem_register;
    describe_step(report.bar2_problem, &device->bar2);
    device->bar2_register = report.bar2_register;
    describe_step(report.window_problem, &device->window);
    device->window_start = report.window.start;
    device->window_end = report.window.end;
    describe_step(report.open_problem, &device->open);
    device->busy = report.open_problem.failure == sysfs_busy ? 1 : 0;
    device->held_here = report.held_by_this_process ? 1 : 0;
    device->holder_pid = report.holder.pid;
    copy_text(device->holder_command, sizeof device->holder_command, report.holder.command);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t zelk_sysfs_look(zelk_sysfs_bus *bus, uint32_t size) {
    if (bus == nullptr || size != sizeof(zelk_sysfs_bus)) {
        return 0;
    }
    (void)pthread_mutex_lock(&look_mutex);
    diagnose_sysfs(&last_look);
    describe_bus(last_look, bus);
    (void)pthread_mutex_unlock(&look_mutex);
    return 1;
}

__attribute__((visibility("default"))) int32_t
zelk_sysfs_device_at(uint32_t position, zelk_sysfs_device *device, uint32_t size) {
    if (device == nullptr || size != sizeof(zelk_sysfs_device)) {
        return 0;
    }
    (void)pthread_mutex_lock(&look_mutex);
    const bool described = position < last_look.device_count;
    if (described) {
        describe_device(last_look.devices[position], device);
    }
    (void)pthread_mutex_unlock(&look_mutex);
    return described ? 1 : 0;
}

__attribute__((visibility("default"))) int32_t zelk_sysfs_status_text(uint32_t status, char *text,
                                                                      uint32_t size) {
    if (text == nullptr || size == 0 || status <= SYSFS_STATUS_BASE ||
        status > SYSFS_STATUS_BASE + LAST_SYSFS_FAILURE) {
        return 0;
    }
    describe_problem(problem_of(static_cast<sysfs_failure>(status - SYSFS_STATUS_BASE)), text,
                     size);
    return 1;
}

} // extern "C"
