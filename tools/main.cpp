// zelk: the command-line tool over the zelk library. Exit codes: 0 done, 1 the boards did not
// deliver, 2 bad arguments, 3 timeout; messages go to standard error.
#include "command.h"

#include <vector>

namespace zelk_tool {

void report(const std::string &message) {
    std::fprintf(stderr, "zelk: %s\n", message.c_str());
}

} // namespace zelk_tool

int main(int argc, char **argv) {
    CLI::App tool("Counts on the PCI 9050 counter boards that zelk finds.", "zelk");
    tool.set_version_flag("--version", ZELK_VERSION);
    const std::vector<zelk_tool::command> commands = {
        zelk_tool::add_boards_command(tool),
        zelk_tool::add_read_command(tool),
        zelk_tool::add_watch_command(tool),
        zelk_tool::add_doctor_command(tool),
    };
    try {
        tool.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        const int printed = tool.exit(error);
        return printed == 0 ? zelk_tool::EXIT_OK : zelk_tool::EXIT_BAD_ARGUMENTS;
    }
    for (const zelk_tool::command &command : commands) {
        if (command.app->parsed()) {
            return command.run();
        }
    }
    zelk_tool::report(
        "a command is needed: boards, read, watch or doctor (zelk --help tells more)");
    return zelk_tool::EXIT_BAD_ARGUMENTS;
}
