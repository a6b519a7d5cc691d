/* SPDX-License-Identifier: MIT */
// `zelk doctor`'s account of one discovery: for each device, whether the library took it as a
// counter board and which board number it got, and if not, why and what to do about it. What
// discovery did comes from the recording of its SDK calls (discovery_record.h), the board
// numbers from the library itself; where the Linux PCI-file provider answers, its view of the
// bus adds the devices that no search named and the reasons behind a failed step; on Windows,
// the bridge maker's devices that Windows knows add the state of their drivers. Pure: it reads
// the evidence and looks at nothing else.
#ifndef ZELK_TOOLS_DOCTOR_FINDINGS_H
#define ZELK_TOOLS_DOCTOR_FINDINGS_H

#include "doctor/discovery_record.h"
#include "doctor/sysfs_view.h"
#include "doctor/windows_devices.h"
#include "platform/sdk_provider.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zelk_tool {

// Where the library says a board is (zelk_board_location).
struct board_place {
    uint32_t bus_number = 0;
    uint32_t slot_number = 0;
    uint32_t io_base = 0;
};

struct doctor_evidence {
    sdk_provider provider;              // which provider answers, and its file
    std::vector<sdk_operation> missing; // the operations that provider lacks
    std::string real_boards_hint;       // how to reach real boards from the simulator here
    discovery_record discovery;
    int32_t found = 0;                                    // what zelk_available_boards answered
    std::vector<board_place> boards;                      // by board number
    const sysfs_view *view = nullptr;                     // null when another provider answers
    const windows_pci_listing *windows_devices = nullptr; // Windows' own list, on Windows
    // The provider's words for a status its operations answered, "" when it has none.
    std::function<std::string(uint32_t status)> status_text;
};

enum class device_verdict {
    accepted,    // a board; `board` is its number
    left_out,    // a board, but the table already held the most boards
    not_visited, // no search of discovery named it
    unreadable,  // a register or its identity could not be read
    not_a_board, // wrong subsystem ID, no I/O window, or not a PCI 9050 bridge
    cannot_open, // a board discovery tried to open, and the open failed
    busy,        // the same, for another program holds it
    not_kept,    // discovery stopped short of keeping it, for no reason the recording shows
};

struct device_finding {
    const zelk_sysfs_device *device = nullptr; // the provider's description, when it has one
    const discovery_visit *visit = nullptr;    // discovery's steps for it, when a search named it
    device_verdict verdict = device_verdict::not_visited;
    int32_t board = -1;  // accepted: the library's number of the board
    std::string reason;  // not accepted: why, in a few words
    std::string fix;     // what to do, "" when there is nothing to do
    std::string warning; // accepted, but something looks wrong
};

struct doctor_findings {
    // The provider's devices in address order, then the devices discovery named that the
    // provider does not describe, in the walk's order.
    // A search that named no device has no finding: the report lists it with discovery's steps.
    std::vector<device_finding> devices;
};

doctor_findings judge_discovery(const doctor_evidence &evidence);

// The opening of `zelk doctor`'s report: which provider answers, what it lacks, and what else the
// platform shows of the bus; without the Linux PCI-file provider's view, why there is none.
void print_doctor_heading(const doctor_evidence &evidence, std::ostream &out);

// The report `zelk doctor` prints, up to the number of boards the library finds.
void print_doctor_report(const doctor_evidence &evidence, const doctor_findings &findings,
                         std::ostream &out);

} // namespace zelk_tool

#endif
