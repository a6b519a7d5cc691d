// SPDX-License-Identifier: MIT
// zelk: the command-line tool over the zelk library. Exit codes: exit_codes.h; messages go to
// standard error.
#include "commands/command.h"
#include "platform/standard_output.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"

#include <vector>

namespace zelk_tool {

void report(const std::string &message) {
    std::fprintf(stderr, "zelk: %s\n", message.c_str());
}

namespace {

constexpr const char *COMMAND_NAMES = "boards, read, watch, doctor or help";

// A failed write loses what the command printed: that is never "done".
int checked_end(int exit_code) {
    if (exit_code == EXIT_OUTPUT_LOST) {
        return exit_code; // the command has said so
    }
    if (!flush_output()) {
        report("writing to standard output failed (" + output_problem() + ")");
        return EXIT_OUTPUT_LOST;
    }
    return exit_code;
}

int parse_failure(CLI::App &tool, const CLI::ParseError &error) {
    const int code = error.get_exit_code();
    if (code == static_cast<int>(CLI::ExitCodes::Success)) {
        (void)tool.exit(error); // --help or --version: the text goes to standard output
        return checked_end(EXIT_OK);
    }
    report(std::string(error.what()) + " (zelk help tells more)");
    return EXIT_BAD_ARGUMENTS;
}

} // namespace

command add_help_command(CLI::App &tool) {
    command help;
    help.app =
        tool.add_subcommand("help", "Show the help of the tool, or of one command: help [COMMAND]");
    // Else the name of the command to explain would run that command.
    help.app->prefix_command();
    CLI::App *app = help.app;
    help.run = [&tool, app] {
        const std::vector<std::string> words = app->remaining();
        if (words.size() > 1) {
            report("help takes one command at most");
            return EXIT_BAD_ARGUMENTS;
        }
        const auto topic = std::make_shared<std::string>(words.empty() ? "" : words[0]);
        if (topic->empty()) {
            // App::help would explain the command being run, this one.
            (void)write_output(tool.get_formatter()->make_help(&tool, tool.get_name(),
                                                               CLI::AppFormatMode::Normal));
            return EXIT_OK;
        }
        try {
            (void)write_output(tool.get_subcommand(*topic)->help());
            return EXIT_OK;
        } catch (const CLI::OptionNotFound &) {
            report("help: there is no command \"" + *topic + "\"; the commands are " +
                   COMMAND_NAMES);
            return EXIT_BAD_ARGUMENTS;
        }
    };
    return help;
}

} // namespace zelk_tool

int main(int argc, char **argv) {
    zelk_tool::open_missing_standard_streams();
    zelk_tool::report_closed_pipes();
    CLI::App tool("Counts on the PCI 9050 counter boards that zelk finds.", "zelk");
    tool.set_version_flag("--version", ZELK_VERSION);
    tool.footer(zelk_tool::EXIT_CODE_TABLE);
    // One command a run: "zelk help watch" explains watch instead of running it.
    tool.require_subcommand(0, 1);
    const std::vector<zelk_tool::command> commands = {
        zelk_tool::add_boards_command(tool), zelk_tool::add_read_command(tool),
        zelk_tool::add_watch_command(tool),  zelk_tool::add_doctor_command(tool),
        zelk_tool::add_help_command(tool),
    };
    for (const zelk_tool::command &command : commands) {
        command.app->footer(zelk_tool::EXIT_CODE_TABLE);
    }
    try {
        tool.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        return zelk_tool::parse_failure(tool, error);
    }
    for (const zelk_tool::command &command : commands) {
        if (command.app->parsed()) {
            return zelk_tool::checked_end(command.run());
        }
    }
    zelk_tool::report(std::string("a command is needed: ") + zelk_tool::COMMAND_NAMES +
                      " (zelk help tells more)");
    return zelk_tool::EXIT_BAD_ARGUMENTS;
}
