// SPDX-License-Identifier: MIT
#include "doctor_findings.h"

#include "hardware/counter_board.h"
#include "zelk.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t SUBSYSTEM_SHIFT = SUBSYSTEM_ID_SHIFT;

std::string hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string described(const sysfs_problem &problem) {
    char text[160];
    describe_problem(problem, text, sizeof text);
    return text;
}

// Sets the three fields that explain a refusal together. An empty fix makes print_finding leave
// out its "fix:" line.
void refuse(device_finding &finding, device_verdict verdict, std::string reason,
            std::string fix = "") {
    finding.verdict = verdict;
    finding.reason = std::move(reason);
    finding.fix = std::move(fix);
}

void refuse_for(device_finding &finding, device_verdict verdict, const sysfs_problem &problem) {
    refuse(finding, verdict, described(problem), problem_fix(problem));
}

// The tests of discovery's steps for one visited device, up to the open.
bool judge_visited(device_finding &finding) {
    const device_report &report = *finding.report;
    if (is_problem(report.subsystem_problem)) {
        refuse_for(finding, device_verdict::unreadable, report.subsystem_problem);
        return false;
    }
    if ((report.subsystem_register >> SUBSYSTEM_SHIFT) != BOARD_SUBSYSTEM_ID) {
        refuse(finding, device_verdict::not_a_board,
               "subsystem ID " + hex(report.subsystem_register >> SUBSYSTEM_SHIFT, 4) +
                   ", not the counter board's " + hex(BOARD_SUBSYSTEM_ID, 4));
        return false;
    }
    if (is_problem(report.bar2_problem)) {
        refuse_for(finding, device_verdict::unreadable, report.bar2_problem);
        return false;
    }
    if ((report.bar2_register & BAR_IO_SPACE_BIT) == 0) {
        refuse(finding, device_verdict::not_a_board,
               "base address register 2 (" + hex(report.bar2_register, 8) +
                   ") is not an I/O window");
        return false;
    }
    return true;
}

std::string accepted_warning(const device_report &report) {
    const uint64_t io_base = report.bar2_register & IO_BASE_MASK;
    if (io_base != report.window.start) {
        return "the library addresses the board from " + hex(io_base, 4) +
               " (base address register 2), but the kernel's window starts at " +
               hex(report.window.start, 4) + ": port accesses will miss their registers";
    }
    if (report.window.end - report.window.start + 1 < PORTS_PER_BOARD) {
        return "the window holds " + std::to_string(report.window.end - report.window.start + 1) +
               " ports; the four channels need 16";
    }
    return "";
}

// Who holds a busy board, as far as /proc/locks tells.
std::string holder_text(const device_report &report) {
    if (report.holder.pid <= 0) {
        return "another program has it open (which one is not known here)";
    }
    std::string text = "held by process " + std::to_string(report.holder.pid);
    if (report.holder.command[0] != '\0') {
        text += std::string(" (") + report.holder.command + ")";
    }
    return text;
}

bool is_listed_bridge(const device_report &report) {
    return report.list_index >= 0 && report.device_id == BRIDGE_DEVICE_ID;
}

// The listed 9050 bridges, in SDK index order: discovery's searches name the bridge, so its
// index n is the n-th of these.
std::vector<device_finding *> listed_bridges(doctor_findings &findings) {
    std::vector<device_finding *> bridges;
    for (device_finding &finding : findings.devices) {
        if (is_listed_bridge(*finding.report)) {
            bridges.push_back(&finding);
        }
    }
    std::sort(bridges.begin(), bridges.end(), [](const device_finding *a, const device_finding *b) {
        return a->report->list_index < b->report->list_index;
    });
    return bridges;
}

} // namespace

doctor_findings judge_diagnosis(const sysfs_diagnosis &diagnosis) {
    doctor_findings findings;
    for (uint32_t position = 0; position < diagnosis.device_count; ++position) {
        device_finding finding;
        finding.report = &diagnosis.devices[position];
        findings.devices.push_back(finding);
    }
    const std::vector<device_finding *> bridges = listed_bridges(findings);
    findings.bridges = static_cast<uint32_t>(bridges.size());

    // Discovery's walk: from the last bridge down to the first.
    for (auto walked = bridges.rbegin(); walked != bridges.rend(); ++walked) {
        device_finding *finding = *walked;
        if (!judge_visited(*finding)) {
            continue;
        }
        if (findings.boards == ZELK_MAX_BOARDS) {
            refuse(*finding, device_verdict::left_out,
                   "the library keeps " + std::to_string(ZELK_MAX_BOARDS) +
                       " boards, those of the highest SDK indices");
        } else if (finding->report->open_problem.failure == sysfs_busy) {
            refuse(*finding, device_verdict::busy, holder_text(*finding->report),
                   problem_fix(finding->report->open_problem));
        } else if (is_problem(finding->report->open_problem)) {
            refuse_for(*finding, device_verdict::cannot_open, finding->report->open_problem);
        } else {
            finding->verdict = device_verdict::accepted;
            finding->board = findings.boards++;
            finding->warning = accepted_warning(*finding->report);
        }
    }

    for (device_finding &finding : findings.devices) {
        const device_report &report = *finding.report;
        if (report.list_index < 0) {
            refuse_for(finding, device_verdict::unreadable, report.identity_problem);
        } else if (finding.verdict == device_verdict::not_visited) {
            refuse(finding, device_verdict::not_a_board,
                   "another device of the bridge maker, not a PCI 9050 bridge: discovery passes "
                   "over it");
        }
    }
    return findings;
}

namespace {

std::string device_facts(const device_report &report) {
    if (report.list_index < 0) {
        return "not listed";
    }
    std::string facts = "SDK index " + std::to_string(report.list_index) + " (bus " +
                        std::to_string(report.bus_number) + ", slot " +
                        std::to_string(report.slot_number) + "), " + hex(report.vendor_id, 4) +
                        ":" + hex(report.device_id, 4);
    facts += report.device_id == BRIDGE_DEVICE_ID ? " PCI 9050 bridge" : " (not a 9050)";
    if (!is_problem(report.subsystem_problem)) {
        facts += ", subsystem " + hex(report.subsystem_register >> SUBSYSTEM_SHIFT, 4);
    }
    if (!is_problem(report.bar2_problem)) {
        facts += ", BAR2 " + hex(report.bar2_register, 8);
    }
    if (!is_problem(report.window_problem)) {
        facts += ", I/O window " + hex(report.window.start, 4) + "-" + hex(report.window.end, 4);
    }
    return facts;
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
    }
    return "";
}

void print_finding(const device_finding &finding, std::ostream &out) {
    out << "  " << finding.report->name << "  " << device_facts(*finding.report) << "\n";
    if (finding.verdict == device_verdict::accepted) {
        out << "    board " << finding.board << ": opens\n";
        if (!finding.warning.empty()) {
            out << "    warning: " << finding.warning << "\n";
        }
        return;
    }
    out << "    " << verdict_lead(finding.verdict) << ": " << finding.reason << "\n";
    if (!finding.fix.empty()) {
        out << "    fix: " << finding.fix << "\n";
    }
}

std::string boards_text(int32_t boards) {
    return boards == 1 ? "1 board" : std::to_string(boards) + " boards";
}

} // namespace

void print_doctor_report(const sysfs_diagnosis &diagnosis, const doctor_findings &findings,
                         std::ostream &out) {
    out << "PCI devices folder: " << diagnosis.root
        << (diagnosis.root_from_variable ? " (from ZELK_SYSFS_ROOT)" : "") << "\n";
    if (diagnosis.root_variable_ignored) {
        out << "note: ZELK_SYSFS_ROOT is ignored, for this process runs with privileges\n";
    }
    if (is_problem(diagnosis.root_problem)) {
        out << "cannot look at the bus: " << described(diagnosis.root_problem) << "\n";
        const char *fix = problem_fix(diagnosis.root_problem);
        if (*fix != '\0') {
            out << "fix: " << fix << "\n";
        }
        return;
    }
    if (diagnosis.lockdown[0] != '\0' && std::string(diagnosis.lockdown) != "none") {
        out << "warning: the kernel is in lockdown (" << diagnosis.lockdown
            << "): it refuses writes to resource2, so no channel can be started\n";
    }
    uint32_t listed = 0;
    for (const device_finding &finding : findings.devices) {
        listed += finding.report->list_index >= 0 ? 1U : 0U;
    }
    out << diagnosis.entries << " PCI devices; " << diagnosis.other_vendor_entries
        << " of other vendors, passed over\n";
    if (listed == 0) {
        out << "no device of the bridge maker (vendor " << hex(BRIDGE_VENDOR_ID, 4)
            << ") is on the bus\n";
    }
    for (const device_finding &finding : findings.devices) {
        print_finding(finding, out);
    }
    if (diagnosis.cut) {
        out << "note: more devices than shown; the list was cut\n";
    }
    out << "The library finds " << boards_text(findings.boards) << ".\n";
}
