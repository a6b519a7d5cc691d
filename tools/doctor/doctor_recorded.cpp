// SPDX-License-Identifier: MIT
// zelk doctor where the tool stands in front of the bridge SDK provider (sdk_shim_posix.cpp): it
// runs the library's own discovery with the recording on, and explains from the recording what
// discovery did with each device; the Linux PCI-file provider, when it is the one that answers,
// adds what it sees of the bus and why a step failed.
#include "commands/command.h"
#include "doctor/doctor.h"
#include "doctor/doctor_findings.h"
#include "doctor/sdk_recording.h"
#include "doctor/sysfs_view.h"
#include "platform/sdk_provider.h"
#include "platform/standard_output.h"
#include "zelk.h"

#include <sstream>

namespace zelk_tool {

namespace {

// The bus number of a board the library would not place: the SDK's "any", no device's number.
constexpr uint32_t UNKNOWN_PLACE = 0xFFFFFFFF;

// One discovery, every SDK call of it recorded; the board count it answered goes to *found.
std::vector<sdk_call> recorded_discovery(int32_t *found) {
    const sdk_recording recording;
    *found = zelk_available_boards();
    return recording.calls();
}

std::vector<board_place> board_places(int32_t found) {
    std::vector<board_place> places;
    for (int32_t board = 0; board < found; ++board) {
        int32_t bus = -1;
        int32_t slot = -1;
        int32_t io_base = -1;
        if (zelk_board_location(board, &bus, &slot, &io_base) == 1) {
            places.push_back({static_cast<uint32_t>(bus), static_cast<uint32_t>(slot),
                              static_cast<uint32_t>(io_base)});
        } else {
            places.push_back({UNKNOWN_PLACE, UNKNOWN_PLACE, 0});
        }
    }
    return places;
}

// Without the PCI-file provider's view the recording is all there is: say why.
std::string provider_note(const sdk_provider &provider) {
    if (provider.kind == provider_kind::simulator) {
        return "The simulator answers the library: it sees the simulated bus that "
               "ZELK_SIM_BOARDS and ZELK_SIM_CONFIG describe, not this machine's PCI devices.\n"
               "To diagnose real boards, run zelk doctor over the Linux PCI-file provider: the "
               "installed zelk without zelk-sim, or a build with -DZELK_SDK=sysfs "
               "(docs/real-boards-linux.md).\n";
    }
    if (provider.kind == provider_kind::vendor_sdk) {
        return "A vendor SDK answers the library: below is what discovery asked of it and what "
               "it answered; zelk doctor cannot look inside it.\n";
    }
    return "note: the Linux PCI-file provider answers, but shows no view of the bus: it comes "
           "from another zelk version\n";
}

} // namespace

int run_doctor() {
    int32_t found = 0;
    doctor_evidence evidence;
    evidence.discovery = read_discovery(recorded_discovery(&found));
    evidence.found = found;
    evidence.boards = board_places(found);
    const std::unique_ptr<sysfs_view> view = look_through_sysfs_provider();
    evidence.view = view.get();
    evidence.status_text = provider_status_text;

    const sdk_provider provider = find_sdk_provider();
    std::ostringstream out;
    out << "zelk doctor: what the library's discovery asked of the bridge SDK provider, and what "
           "it answered\n";
    out << "SDK provider: " << provider_label(provider.kind)
        << (provider.library.empty() ? "" : " (" + provider.library + ")") << "\n";
    if (view == nullptr) {
        out << provider_note(provider);
    }
    print_doctor_report(evidence, judge_discovery(evidence), out);
    out << "zelk_available_boards() answers " << found << "\n";
    (void)write_output(out.str());
    return found > 0 ? EXIT_OK : EXIT_FAILED;
}

} // namespace zelk_tool
