/* SPDX-License-Identifier: MIT */
// `zelk doctor`'s judgement of what the sysfs backend saw: for each device, whether the
// library's discovery accepts it as a counter board, which board number it gets, and if not,
// why and what to do about it. Pure: it reads a diagnosis and looks at nothing else.
#ifndef ZELK_TOOLS_DOCTOR_FINDINGS_H
#define ZELK_TOOLS_DOCTOR_FINDINGS_H

#include "sdk/sysfs/sysfs_diagnosis.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

enum class device_verdict {
    accepted,    // a board; `board` is its number
    left_out,    // would be a board, but the table already holds the most boards
    not_visited, // its SDK index is not below the number of 9050 bridges
    unreadable,  // its configuration could not be read, so it is not even listed
    not_a_board, // wrong subsystem ID, or no I/O window in base address register 2
    cannot_open, // a board the library finds, but cannot open
    busy,        // a board another program holds: this one does not count it
};

struct device_finding {
    const device_report *report = nullptr;
    device_verdict verdict = device_verdict::not_visited;
    int32_t board = -1;  // accepted: the board number the library gives it
    std::string reason;  // not accepted: why, in a few words
    std::string fix;     // what to do, "" when there is nothing to do
    std::string warning; // accepted, but something looks wrong
};

struct doctor_findings {
    std::vector<device_finding> devices; // as the diagnosis lists them: ascending address
    uint32_t bridges = 0;                // listed 9050 bridges: how far discovery walks
    int32_t boards = 0;                  // how many boards the library finds
};

doctor_findings judge_diagnosis(const sysfs_diagnosis &diagnosis);

// The report `zelk doctor` prints.
void print_doctor_report(const sysfs_diagnosis &diagnosis, const doctor_findings &findings,
                         std::ostream &out);

#endif
