// SPDX-License-Identifier: MIT
// zelk boards: one line per board a discovery finds, with where it sits and who answers for it;
// a line for each counter board it found but could not open, and why; then their number.
#include "commands/channel_settings.h"
#include "commands/command.h"
#include "commands/provider_bus_walk.h"
#include "commands/unopened_boards.h"
#include "hardware/counter_board.h"
#include "platform/sdk_provider.h"
#include "platform/standard_output.h"
#include "zelk.h"

namespace zelk_tool {

namespace {

std::string window_text(uint32_t io_base) {
    char window[32];
    (void)std::snprintf(window, sizeof window, "I/O 0x%04X-0x%04X", static_cast<unsigned>(io_base),
                        static_cast<unsigned>(io_base) + PORTS_PER_BOARD - 1);
    return window;
}

std::string place_text(const sdk_provider &provider, uint32_t bus, uint32_t slot) {
    const std::string address =
        pci_address(provider.kind, static_cast<int32_t>(bus), static_cast<int32_t>(slot));
    return "bus " + std::to_string(bus) + ", slot " + std::to_string(slot) +
           (address.empty() ? "" : " (PCI " + address + ")");
}

std::string board_line(int32_t board, const opened_board &place, uint32_t io_base,
                       const sdk_provider &provider) {
    return "board " + std::to_string(board) + ": " +
           place_text(provider, place.bus_number, place.slot_number) + ", " + window_text(io_base) +
           ", " + provider_label(provider.kind) + "\n";
}

std::string unopened_line(const unopened_board &board, const sdk_provider &provider) {
    return "not opened: " + place_text(provider, board.bus_number, board.slot_number) + ", " +
           window_text(board.io_base) + ", " + provider_label(provider.kind) + ": " + board.why +
           "\n";
}

// The last line counts the boards, for a script that wants only the number.
std::string count_line(int32_t count) {
    return count == 1 ? "1 board\n" : std::to_string(count) + " boards\n";
}

int run_boards() {
    const int32_t count = discover_boards();
    const sdk_provider provider = find_sdk_provider();
    std::vector<opened_board> opened;
    std::string listing;
    for (int32_t board = 0; board < count; ++board) {
        int32_t bus = -1;
        int32_t slot = -1;
        int32_t io_base = -1;
        if (zelk_board_location(board, &bus, &slot, &io_base) != 1) {
            listing += "board " + std::to_string(board) + ": location unknown\n";
            continue;
        }
        opened.push_back({static_cast<uint32_t>(bus), static_cast<uint32_t>(slot)});
        listing += board_line(board, opened.back(), static_cast<uint32_t>(io_base), provider);
    }
    const std::vector<unopened_board> unopened = find_unopened_boards(
        walk_through_provider(provider.kind), opened, count == ZELK_MAX_BOARDS);
    for (const unopened_board &board : unopened) {
        listing += unopened_line(board, provider);
    }
    if (!write_output(listing + count_line(count))) {
        return EXIT_OK; // the end of the run tells of the lost output
    }
    if (count == 0) {
        (void)flush_output(); // the count before the hint, on a terminal too
        report(NO_BOARDS_MESSAGE);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

} // namespace

command add_boards_command(CLI::App &tool) {
    command boards;
    boards.app = tool.add_subcommand(
        "boards", "List the boards a discovery finds: index, bus and slot, I/O window, provider; "
                  "and the counter boards it could not open, with why");
    boards.run = run_boards;
    return boards;
}

} // namespace zelk_tool
