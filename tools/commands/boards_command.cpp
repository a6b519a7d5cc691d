// SPDX-License-Identifier: MIT
// zelk boards: one line per board a discovery finds, with where it sits and who answers for it,
// then their number.
#include "commands/channel_settings.h"
#include "commands/command.h"
#include "hardware/counter_board.h"
#include "platform/sdk_provider.h"
#include "platform/standard_output.h"
#include "zelk.h"

namespace zelk_tool {

namespace {

std::string board_line(int32_t board, const sdk_provider &provider) {
    int32_t bus = -1;
    int32_t slot = -1;
    int32_t io_base = -1;
    if (zelk_board_location(board, &bus, &slot, &io_base) != 1) {
        return "board " + std::to_string(board) + ": location unknown\n";
    }
    char window[32];
    (void)std::snprintf(window, sizeof window, "I/O 0x%04X-0x%04X", static_cast<unsigned>(io_base),
                        static_cast<unsigned>(io_base) + PORTS_PER_BOARD - 1);
    const std::string address = pci_address(provider.kind, bus, slot);
    return "board " + std::to_string(board) + ": bus " + std::to_string(bus) + ", slot " +
           std::to_string(slot) + (address.empty() ? "" : " (PCI " + address + ")") + ", " +
           window + ", " + provider_label(provider.kind) + "\n";
}

// The last line counts the boards, for a script that wants only the number.
std::string count_line(int32_t count) {
    return count == 1 ? "1 board\n" : std::to_string(count) + " boards\n";
}

int run_boards() {
    const int32_t count = discover_boards();
    const sdk_provider provider = find_sdk_provider();
    for (int32_t board = 0; board < count; ++board) {
        if (!write_output(board_line(board, provider))) {
            return EXIT_OK; // the end of the run reports the lost output
        }
    }
    (void)write_output(count_line(count));
    if (count == 0) {
        (void)flush_output(); // the count before the hint, on a terminal too
        report("no boards were found: zelk doctor shows what zelk sees on the bus, and why");
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

} // namespace

command add_boards_command(CLI::App &tool) {
    command boards;
    boards.app = tool.add_subcommand(
        "boards", "List the boards a discovery finds: index, bus and slot, I/O window, provider");
    boards.run = run_boards;
    return boards;
}

} // namespace zelk_tool
