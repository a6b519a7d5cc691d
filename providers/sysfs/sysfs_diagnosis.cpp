// SPDX-License-Identifier: MIT
#include "sysfs/sysfs_diagnosis.h"

#include "sysfs/board_lock.h"
#include "sysfs/device_list.h"
#include "sysfs/open_devices.h"
#include "sysfs/pci_config.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

device_report *new_report(sysfs_diagnosis *diagnosis, const pci_address &address,
                          const char *name) {
    if (diagnosis->device_count == MOST_REPORTED_DEVICES) {
        diagnosis->cut = true;
        return nullptr;
    }
    device_report *report = &diagnosis->devices[diagnosis->device_count++];
    *report = device_report{};
    report->address = address;
    std::memcpy(report->name, name, std::strlen(name) + 1);
    report->bus_number = sdk_bus_number(address);
    report->slot_number = sdk_slot_number(address);
    report->list_index = -1;
    return report;
}

// Counts every entry, and reports those whose identity could not be read: the scan leaves
// them out, though one of them may be a board.
void note_entry(void *context, const scanned_entry &entry) {
    auto *diagnosis = static_cast<sysfs_diagnosis *>(context);
    ++diagnosis->entries;
    if (is_problem(entry.identity_problem)) {
        device_report *report = new_report(diagnosis, entry.address, entry.name);
        if (report != nullptr) {
            report->identity_problem = entry.identity_problem;
        }
    } else if (entry.vendor_id != LISTED_VENDOR_ID) {
        ++diagnosis->other_vendor_entries;
    }
}

// Opens resource2 as the SDK open would, and tries its lock without keeping it. A board this
// process has open (the tool's library opened every board when it loaded) is not busy, and is
// not opened again: closing a second descriptor would drop the process's lock on it.
sysfs_problem try_opening_resource2(const char *root, const char *device, device_report *report) {
    char path[SYSFS_PATH_SIZE];
    sysfs_problem problem =
        device_file_path(root, device, "resource2", sysfs_file_resource2, path, sizeof path);
    if (!is_problem(problem) && board_open_here(path)) {
        report->held_by_this_process = true;
        return SYSFS_NO_PROBLEM;
    }
    int descriptor = -1;
    file_identity file{};
    if (!is_problem(problem)) {
        problem = open_board_file(path, &descriptor, &file);
    }
    if (is_problem(problem)) {
        return problem;
    }
    problem = lock_board_file(descriptor);
    (void)close(descriptor);
    if (problem.failure != sysfs_busy) {
        return problem;
    }
    lock_holder holder{};
    if (lock_holder_of(file, &holder)) {
        if (holder.pid == getpid()) {
            report->held_by_this_process = true;
            return SYSFS_NO_PROBLEM;
        }
        report->holder = holder;
    }
    return problem;
}

void examine_listed_device(const char *root, const listed_device &device, int32_t index,
                           device_report *report) {
    report->vendor_id = device.vendor_id;
    report->device_id = device.device_id;
    report->list_index = index;
    report->subsystem_problem =
        read_config_register(root, device.name, SUBSYSTEM_REGISTER, &report->subsystem_register);
    report->bar2_problem =
        read_config_register(root, device.name, BAR2_REGISTER, &report->bar2_register);
    report->window_problem = read_io_window(root, device.name, &report->window);
    report->open_problem = is_problem(report->window_problem)
                               ? report->window_problem
                               : try_opening_resource2(root, device.name, report);
}

void sort_by_address(sysfs_diagnosis *diagnosis) {
    for (uint32_t sorted = 1; sorted < diagnosis->device_count; ++sorted) {
        const device_report moving = diagnosis->devices[sorted];
        uint32_t position = sorted;
        while (position > 0 &&
               address_before(moving.address, diagnosis->devices[position - 1].address)) {
            diagnosis->devices[position] = diagnosis->devices[position - 1];
            --position;
        }
        diagnosis->devices[position] = moving;
    }
}

void read_lockdown(char *mode, size_t size) {
    char text[128];
    mode[0] = '\0';
    if (!is_problem(read_text_file(LOCKDOWN_FILE, sysfs_file_none, text, sizeof text))) {
        (void)parse_lockdown_mode(text, mode, size);
    }
}

} // namespace

void diagnose_sysfs(sysfs_diagnosis *diagnosis) {
    *diagnosis = sysfs_diagnosis{};
    const char *root = sysfs_root();
    const size_t root_length = std::strlen(root);
    if (root_length < sizeof diagnosis->root) {
        std::memcpy(diagnosis->root, root, root_length + 1);
    }
    diagnosis->root_from_variable = sysfs_root_from_variable();
    diagnosis->root_variable_ignored = sysfs_root_variable_ignored();
    read_lockdown(diagnosis->lockdown, sizeof diagnosis->lockdown);

    device_list list{};
    diagnosis->root_problem = scan_devices(root, &list, note_entry, diagnosis);
    if (is_problem(diagnosis->root_problem)) {
        return;
    }
    for (uint32_t index = 0; index < list.count; ++index) {
        device_report *report =
            new_report(diagnosis, list.devices[index].address, list.devices[index].name);
        if (report == nullptr) {
            break;
        }
        examine_listed_device(root, list.devices[index], static_cast<int32_t>(index), report);
    }
    diagnosis->cut = diagnosis->cut || list.cut;
    sort_by_address(diagnosis);
}

bool parse_lockdown_mode(const char *text, char *mode, size_t size) {
    const char *open_bracket = std::strchr(text, '[');
    const char *close_bracket =
        open_bracket == nullptr ? nullptr : std::strchr(open_bracket + 1, ']');
    if (close_bracket == nullptr || size == 0) {
        return false;
    }
    const auto length = static_cast<size_t>(close_bracket - open_bracket - 1);
    if (length == 0 || length >= size) {
        return false;
    }
    std::memcpy(mode, open_bracket + 1, length);
    mode[length] = '\0';
    return true;
}
