// zelk boards: how many boards a discovery finds.
#include "channel_settings.h"
#include "command.h"

namespace zelk_tool {

command add_boards_command(CLI::App &tool) {
    command boards;
    boards.app = tool.add_subcommand("boards", "Discover the boards and print how many there are");
    boards.run = [] {
        const int32_t count = discover_boards();
        std::printf("%d board%s\n", count, count == 1 ? "" : "s");
        return EXIT_OK;
    };
    return boards;
}

} // namespace zelk_tool
