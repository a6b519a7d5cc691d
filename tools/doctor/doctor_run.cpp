// SPDX-License-Identifier: MIT
// zelk doctor, on every platform: it runs discovery in its own copy of the library
// (linked_library.h), whose SDK calls the recording provider forwards to the provider the
// process loaded and records, and explains from the record what discovery did with each
// device; the platform adds what it sees of the bus (doctor_platform.h).
#include "commands/command.h"
#include "doctor/doctor.h"
#include "doctor/doctor_findings.h"
#include "doctor/doctor_platform.h"
#include "doctor/linked_library.h"
#include "doctor/recording_provider.h"
#include "doctor/sdk_recording.h"
#include "platform/sdk_provider.h"
#include "platform/standard_output.h"

#include <sstream>

namespace zelk_tool {

namespace {

// The bus number of a board the library would not place: the SDK's "any", no device's number.
constexpr uint32_t UNKNOWN_PLACE = 0xFFFFFFFF;

// One discovery, every SDK call of it recorded; the board count it answered goes to *found.
std::vector<sdk_call> recorded_discovery(int32_t *found) {
    const sdk_recording recording;
    *found = linked_available_boards();
    return recording.calls();
}

std::vector<board_place> board_places(int32_t found) {
    std::vector<board_place> places;
    for (int32_t board = 0; board < found; ++board) {
        int32_t bus = -1;
        int32_t slot = -1;
        int32_t io_base = -1;
        if (linked_board_location(board, &bus, &slot, &io_base)) {
            places.push_back({static_cast<uint32_t>(bus), static_cast<uint32_t>(slot),
                              static_cast<uint32_t>(io_base)});
        } else {
            places.push_back({UNKNOWN_PLACE, UNKNOWN_PLACE, 0});
        }
    }
    return places;
}

} // namespace

doctor_outcome diagnose(const provider_operations &operations, const sdk_provider &provider,
                        platform_look (*look)()) {
    forward_to(operations);
    doctor_evidence evidence;
    evidence.provider = provider;
    evidence.missing = missing_operations(operations);
    doctor_outcome outcome;
    evidence.discovery = read_discovery(recorded_discovery(&outcome.found));
    evidence.found = outcome.found;
    evidence.boards = board_places(outcome.found);
    const platform_look seen = look();
    evidence.view = seen.view.get();
    evidence.windows_devices = seen.windows_devices.get();
    evidence.status_text = seen.status_text;
    evidence.real_boards_hint = seen.real_boards_hint;

    std::ostringstream out;
    print_doctor_heading(evidence, out);
    print_doctor_report(evidence, judge_discovery(evidence), out);
    out << "zelk_available_boards() answers " << outcome.found << "\n";
    outcome.report = out.str();
    return outcome;
}

int run_doctor() {
    const doctor_outcome outcome =
        diagnose(operations_found(sdk_provider_function), find_sdk_provider(), look_at_platform);
    linked_close_boards();
    (void)write_output(outcome.report);
    return outcome.found > 0 ? EXIT_OK : EXIT_FAILED;
}

} // namespace zelk_tool
