// SPDX-License-Identifier: MIT
#include "doctor/doctor_findings.h"

#include "hardware/counter_board.h"
#include "zelk.h"

#include <cstdio>

namespace zelk_tool {

namespace {

std::string hex(uint64_t value, int digits) {
    char text[24];
    (void)std::snprintf(text, sizeof text, "0x%0*llx", digits,
                        static_cast<unsigned long long>(value));
    return text;
}

std::string status_words(const doctor_evidence &evidence, uint32_t status) {
    const std::string meaning = evidence.status_text ? evidence.status_text(status) : "";
    return "status " + hex(status, 3) + (meaning.empty() ? "" : " (" + meaning + ")");
}

std::string lacking_words(sdk_operation operation) {
    return std::string("the SDK provider has no ") + operation_name(operation);
}

// What a failed call answered: its status, or, where the provider lacks the operation, which one.
std::string failure_words(const doctor_evidence &evidence, sdk_operation operation, bool missing,
                          uint32_t status) {
    return missing ? lacking_words(operation) : status_words(evidence, status);
}

bool same_place(uint32_t bus, uint32_t slot, const recorded_location &location) {
    return bus == location.bus_number && slot == location.slot_number;
}

int32_t board_at(const doctor_evidence &evidence, const recorded_location &location) {
    for (size_t board = 0; board < evidence.boards.size(); ++board) {
        const board_place &place = evidence.boards[board];
        if (same_place(place.bus_number, place.slot_number, location)) {
            return static_cast<int32_t>(board);
        }
    }
    return -1;
}

void refuse(device_finding &finding, device_verdict verdict, std::string reason,
            std::string fix = "") {
    finding.verdict = verdict;
    finding.reason = std::move(reason);
    finding.fix = std::move(fix);
}

void refuse_for(device_finding &finding, device_verdict verdict, const zelk_sysfs_step &step) {
    refuse(finding, verdict, step.problem, step.fix);
}

std::string accepted_warning(const zelk_sysfs_device *device, const board_place &place) {
    if (device == nullptr || device->window.failed != 0) {
        return "";
    }
    if (place.io_base != device->window_start) {
        return "the library addresses the board from " + hex(place.io_base, 4) +
               " (base address register 2), but the kernel's window starts at " +
               hex(device->window_start, 4) + ": port accesses will miss their registers";
    }
    const uint64_t ports = device->window_end - device->window_start + 1;
    if (ports < PORTS_PER_BOARD) {
        return "the window holds " + std::to_string(ports) + " ports; the four channels need " +
               std::to_string(PORTS_PER_BOARD);
    }
    return "";
}

// Who holds a busy board, as far as /proc/locks tells.
std::string holder_text(const zelk_sysfs_device &device) {
    if (device.holder_pid <= 0) {
        return "another program has it open (which one is not known here)";
    }
    std::string text = "held by process " + std::to_string(device.holder_pid);
    if (device.holder_command[0] != '\0') {
        text += std::string(" (") + device.holder_command + ")";
    }
    return text;
}

void judge_failed_open(device_finding &finding, const doctor_evidence &evidence) {
    const zelk_sysfs_device *device = finding.device;
    if (device != nullptr && device->busy != 0) {
        refuse(finding, device_verdict::busy, holder_text(*device), device->open.fix);
    } else if (device != nullptr && device->open.failed != 0) {
        refuse_for(finding, device_verdict::cannot_open, device->open);
    } else if (finding.visit->open_missing) {
        refuse(finding, device_verdict::cannot_open, lacking_words(sdk_operation::open));
    } else {
        refuse(finding, device_verdict::cannot_open,
               "the open answered " + status_words(evidence, finding.visit->open_status));
    }
}

// The provider's own account of reading the register at `offset`, when it read that one.
const zelk_sysfs_step *provider_read(const zelk_sysfs_device *device, uint32_t offset) {
    if (device == nullptr) {
        return nullptr;
    }
    if (offset == SUBSYSTEM_REGISTER) {
        return &device->subsystem;
    }
    return offset == BAR2_REGISTER ? &device->bar2 : nullptr;
}

// Discovery read some of the device's registers and opened nothing: the last read tells why.
void judge_unopened(device_finding &finding, const doctor_evidence &evidence) {
    const discovery_visit &visit = *finding.visit;
    if (visit.reads.empty()) {
        refuse(finding, device_verdict::not_kept, "discovery read none of its registers");
        return;
    }
    const register_read &last = visit.reads.back();
    if (!last.succeeded) {
        const zelk_sysfs_step *step = provider_read(finding.device, last.offset);
        if (last.missing) {
            refuse(finding, device_verdict::unreadable,
                   "configuration register " + hex(last.offset, 2) + ": " +
                       lacking_words(sdk_operation::read_config));
        } else if (step != nullptr && step->failed != 0) {
            refuse_for(finding, device_verdict::unreadable, *step);
        } else {
            refuse(finding, device_verdict::unreadable,
                   "configuration register " + hex(last.offset, 2) + ": the read answered " +
                       status_words(evidence, last.status));
        }
    } else if (last.offset == SUBSYSTEM_REGISTER && !names_counter_board(last.value)) {
        refuse(finding, device_verdict::not_a_board,
               "subsystem ID " + hex(last.value >> SUBSYSTEM_ID_SHIFT, 4) +
                   ", not the counter board's " + hex(BOARD_SUBSYSTEM_ID, 4));
    } else if (last.offset == BAR2_REGISTER && !is_io_window(last.value)) {
        refuse(finding, device_verdict::not_a_board,
               "base address register 2 (" + hex(last.value, 8) + ") is not an I/O window");
    } else if (evidence.found == ZELK_MAX_BOARDS) {
        refuse(finding, device_verdict::left_out,
               "the library keeps " + std::to_string(ZELK_MAX_BOARDS) +
                   " boards, those of the highest SDK indices");
    } else {
        refuse(finding, device_verdict::not_kept,
               "discovery read its registers, but did not open it");
    }
}

void judge_visited(device_finding &finding, const doctor_evidence &evidence) {
    const discovery_visit &visit = *finding.visit;
    if (!visit.open_tried) {
        judge_unopened(finding, evidence);
        return;
    }
    if (!visit.opened) {
        judge_failed_open(finding, evidence);
        return;
    }
    finding.board = board_at(evidence, visit.device);
    if (finding.board < 0) {
        refuse(finding, device_verdict::not_kept,
               "it opened, but the library names no board at its bus and slot");
        return;
    }
    finding.verdict = device_verdict::accepted;
    finding.warning =
        accepted_warning(finding.device, evidence.boards[static_cast<size_t>(finding.board)]);
}

void judge_unvisited(device_finding &finding, const doctor_evidence &evidence) {
    const zelk_sysfs_device &device = *finding.device;
    const discovery_record &discovery = evidence.discovery;
    if (device.list_index < 0) {
        refuse_for(finding, device_verdict::unreadable, device.identity);
    } else if (discovery.count_succeeded && (device.vendor_id != discovery.searched.vendor_id ||
                                             device.device_id != discovery.searched.device_id)) {
        refuse(finding, device_verdict::not_a_board,
               "another device of the bridge maker, not a PCI 9050 bridge: discovery passes "
               "over it");
    } else if (!discovery.count_succeeded) {
        refuse(finding, device_verdict::not_visited,
               "discovery's count of the bridges failed, so no search named it");
    } else {
        refuse(finding, device_verdict::not_visited,
               "none of discovery's searches named it (it counted " +
                   std::to_string(discovery.devices) + ")");
    }
}

bool describes(const zelk_sysfs_device &device, const recorded_location &location) {
    return device.list_index >= 0 && same_place(device.bus_number, device.slot_number, location);
}

} // namespace

doctor_findings judge_discovery(const doctor_evidence &evidence) {
    doctor_findings findings;
    if (evidence.view != nullptr) {
        for (const zelk_sysfs_device &device : evidence.view->devices) {
            device_finding finding;
            finding.device = &device;
            findings.devices.push_back(finding);
        }
    }
    for (const discovery_visit &visit : evidence.discovery.visits) {
        if (!visit.found) {
            continue;
        }
        device_finding *described = nullptr;
        for (device_finding &finding : findings.devices) {
            if (finding.device != nullptr && finding.visit == nullptr &&
                describes(*finding.device, visit.device)) {
                described = &finding;
                break;
            }
        }
        if (described == nullptr) {
            findings.devices.emplace_back();
            described = &findings.devices.back();
        }
        described->visit = &visit;
    }
    for (device_finding &finding : findings.devices) {
        if (finding.visit != nullptr) {
            judge_visited(finding, evidence);
        } else {
            judge_unvisited(finding, evidence);
        }
    }
    return findings;
}

namespace {

void print_step_failure(const char *lead, const zelk_sysfs_step &step, std::ostream &out) {
    out << lead << step.problem << "\n";
    if (step.fix[0] != '\0') {
        out << "fix: " << step.fix << "\n";
    }
}

// The folder, the kernel's lockdown and the number of entries.
void print_bus(const zelk_sysfs_bus &bus, const std::vector<zelk_sysfs_device> &devices,
               std::ostream &out) {
    out << "PCI devices folder: " << bus.root
        << (bus.root_from_variable != 0 ? " (from ZELK_SYSFS_ROOT)" : "") << "\n";
    if (bus.root_variable_ignored != 0) {
        out << "note: ZELK_SYSFS_ROOT is ignored, for this process runs with privileges\n";
    }
    if (bus.listing.failed != 0) {
        print_step_failure("cannot look at the bus: ", bus.listing, out);
        return;
    }
    if (bus.lockdown[0] != '\0' && std::string(bus.lockdown) != "none") {
        out << "warning: the kernel is in lockdown (" << bus.lockdown
            << "): it refuses writes to resource2, so no channel can be started\n";
    }
    out << bus.entries << " PCI devices; " << bus.other_vendor_entries
        << " of other vendors, passed over\n";
    bool listed = false;
    for (const zelk_sysfs_device &device : devices) {
        listed = listed || device.list_index >= 0;
    }
    if (!listed) {
        out << "no device of the bridge maker (vendor " << hex(BRIDGE_VENDOR_ID, 4)
            << ") is on the bus\n";
    }
}

// What discovery searched for, as many of them as `devices` says: one bridge, 3 bridges.
std::string searched_text(const recorded_location &searched, uint32_t devices) {
    const std::string ids = hex(searched.vendor_id, 4) + ":" + hex(searched.device_id, 4);
    const bool bridge =
        searched.vendor_id == BRIDGE_VENDOR_ID && searched.device_id == BRIDGE_DEVICE_ID;
    const char *plural = devices == 1 ? "" : "s";
    return bridge ? std::string("PCI 9050 bridge") + plural + " (" + ids + ")"
                  : std::string("device") + plural + " " + ids;
}

// "indices 7 down to 0" for a walk that went down one index at a time, else each index.
std::string walked_text(const std::vector<discovery_visit> &visits) {
    if (visits.empty()) {
        return "searched no index";
    }
    if (visits.size() == 1) {
        return "searched index " + std::to_string(visits.front().index);
    }
    bool stepwise = true;
    for (size_t step = 1; step < visits.size(); ++step) {
        stepwise = stepwise && visits[step].index + 1 == visits[step - 1].index;
    }
    if (stepwise) {
        return "searched indices " + std::to_string(visits.front().index) + " down to " +
               std::to_string(visits.back().index);
    }
    std::string text = "searched indices ";
    for (size_t step = 0; step < visits.size(); ++step) {
        text += (step == 0 ? "" : ", ") + std::to_string(visits[step].index);
    }
    return text;
}

void print_discovery(const doctor_evidence &evidence, std::ostream &out) {
    const discovery_record &discovery = evidence.discovery;
    if (!discovery.counted) {
        out << "discovery: the tool saw no counting search: the library's SDK calls do not pass "
               "through it\n";
        return;
    }
    out << "discovery: ";
    if (!discovery.count_succeeded) {
        out << "counting the " << searched_text(discovery.searched, 0) << " failed"
            << (discovery.count_missing ? ": " : ", ")
            << failure_words(evidence, sdk_operation::find, discovery.count_missing,
                             discovery.count_status)
            << "\n";
        return;
    }
    out << "counted " << discovery.devices << " "
        << searched_text(discovery.searched, discovery.devices) << "; "
        << walked_text(discovery.visits) << "\n";
    for (const discovery_visit &visit : discovery.visits) {
        if (!visit.found) {
            out << "  the search for index " << visit.index << " named no device: "
                << failure_words(evidence, sdk_operation::find, visit.missing, visit.status)
                << "\n";
        }
    }
}

std::string provider_facts(const zelk_sysfs_device &device) {
    if (device.list_index < 0) {
        return "not listed";
    }
    std::string facts = "SDK index " + std::to_string(device.list_index) + " (bus " +
                        std::to_string(device.bus_number) + ", slot " +
                        std::to_string(device.slot_number) + "), " + hex(device.vendor_id, 4) +
                        ":" + hex(device.device_id, 4);
    facts += device.device_id == BRIDGE_DEVICE_ID ? " PCI 9050 bridge" : " (not a 9050)";
    if (device.subsystem.failed == 0) {
        facts += ", subsystem " + hex(device.subsystem_register >> SUBSYSTEM_ID_SHIFT, 4);
    }
    if (device.bar2.failed == 0) {
        facts += ", BAR2 " + hex(device.bar2_register, 8);
    }
    if (device.window.failed == 0) {
        facts += ", I/O window " + hex(device.window_start, 4) + "-" + hex(device.window_end, 4);
    }
    return facts;
}

// A device that only the recording tells of: what the search handed back.
std::string recorded_facts(const discovery_visit &visit) {
    const recorded_location &device = visit.device;
    return "bus " + std::to_string(device.bus_number) + ", slot " +
           std::to_string(device.slot_number) + "  " + hex(device.vendor_id, 4) + ":" +
           hex(device.device_id, 4) +
           (device.device_id == BRIDGE_DEVICE_ID ? " PCI 9050 bridge" : "");
}

// What discovery did with the device: "bridge index 1; config 0x2c = 0x249610b5, ...; opened".
std::string visit_text(const doctor_evidence &evidence, const discovery_visit &visit) {
    std::string text = "discovery: bridge index " + std::to_string(visit.index);
    for (size_t position = 0; position < visit.reads.size(); ++position) {
        const register_read &read = visit.reads[position];
        text += (position == 0 ? "; config " : ", config ") + hex(read.offset, 2);
        text += read.succeeded ? " = " + hex(read.value, 8)
                               : ": " + failure_words(evidence, sdk_operation::read_config,
                                                      read.missing, read.status);
    }
    if (!visit.open_tried) {
        return text + "; not opened";
    }
    return text + (visit.opened
                       ? "; opened"
                       : "; open: " + failure_words(evidence, sdk_operation::open,
                                                    visit.open_missing, visit.open_status));
}

const char *verdict_lead(device_verdict verdict) {
    switch (verdict) {
    case device_verdict::accepted:
        return "board";
    case device_verdict::left_out:
        return "left out";
    case device_verdict::not_visited:
        return "not visited by discovery";
    case device_verdict::unreadable:
        return "cannot be read";
    case device_verdict::not_a_board:
        return "not a counter board";
    case device_verdict::cannot_open:
        return "a counter board, but it does not open";
    case device_verdict::busy:
        return "a counter board, but busy";
    case device_verdict::not_kept:
        return "not kept";
    }
    return "";
}

void print_finding(const doctor_evidence &evidence, const device_finding &finding,
                   std::ostream &out) {
    out << "  "
        << (finding.device != nullptr
                ? std::string(finding.device->name) + "  " + provider_facts(*finding.device)
                : recorded_facts(*finding.visit))
        << "\n";
    if (finding.verdict == device_verdict::accepted) {
        out << "    board " << finding.board << ": opens\n";
        if (!finding.warning.empty()) {
            out << "    warning: " << finding.warning << "\n";
        }
    } else {
        out << "    " << verdict_lead(finding.verdict) << ": " << finding.reason << "\n";
        if (!finding.fix.empty()) {
            out << "    fix: " << finding.fix << "\n";
        }
    }
    if (finding.visit != nullptr) {
        out << "    " << visit_text(evidence, *finding.visit) << "\n";
    }
}

// What the library cannot do without the operation.
const char *lacking_consequence(sdk_operation operation) {
    switch (operation) {
    case sdk_operation::find:
        return "discovery can neither count nor search the bridges";
    case sdk_operation::read_config:
        return "discovery cannot read a bridge's configuration registers";
    case sdk_operation::open:
        return "discovery cannot open a board";
    case sdk_operation::close:
        return "the library cannot close a board";
    case sdk_operation::port_read:
        return "no count can be read";
    case sdk_operation::port_write:
        return "no channel can be started";
    }
    return "";
}

// Without the PCI-file provider's view the recording is all there is: say why.
std::string provider_note(const doctor_evidence &evidence) {
    if (evidence.provider.kind == provider_kind::simulator) {
        return "The simulator answers the library: it sees the simulated bus that "
               "ZELK_SIM_BOARDS and ZELK_SIM_CONFIG describe, not this machine's PCI devices.\n" +
               (evidence.real_boards_hint.empty() ? "" : evidence.real_boards_hint + "\n");
    }
    if (evidence.provider.kind == provider_kind::vendor_sdk) {
        return "A vendor SDK answers the library: below is what discovery asked of it and what "
               "it answered; zelk doctor cannot look inside it.\n";
    }
    return "note: the Linux PCI-file provider answers, but shows no view of the bus: it comes "
           "from another zelk version\n";
}

std::string provider_line(const sdk_provider &provider) {
    std::string details = provider.library;
    if (!provider.bitness.empty()) {
        details += (details.empty() ? "" : ", ") + provider.bitness;
    }
    return std::string("SDK provider: ") + provider_label(provider.kind) +
           (details.empty() ? "" : " (" + details + ")") + "\n";
}

std::string boards_text(int32_t boards) {
    return boards == 1 ? "1 board" : std::to_string(boards) + " boards";
}

} // namespace

void print_doctor_heading(const doctor_evidence &evidence, std::ostream &out) {
    out << "zelk doctor: what the library's discovery asked of the bridge SDK provider, and what "
           "it answered\n";
    out << provider_line(evidence.provider);
    for (const sdk_operation operation : evidence.missing) {
        out << "missing: " << lacking_words(operation) << ", so " << lacking_consequence(operation)
            << "\n";
    }
    if (evidence.view == nullptr) {
        out << provider_note(evidence);
    }
    if (evidence.windows_devices != nullptr) {
        print_windows_devices(*evidence.windows_devices, out);
    }
}

void print_doctor_report(const doctor_evidence &evidence, const doctor_findings &findings,
                         std::ostream &out) {
    if (evidence.view != nullptr) {
        print_bus(evidence.view->bus, evidence.view->devices, out);
    }
    print_discovery(evidence, out);
    for (const device_finding &finding : findings.devices) {
        print_finding(evidence, finding, out);
    }
    if (evidence.view != nullptr && evidence.view->bus.cut != 0) {
        out << "note: more devices than shown; the list was cut\n";
    }
    out << "The library finds " << boards_text(evidence.found) << ".\n";
}

} // namespace zelk_tool
