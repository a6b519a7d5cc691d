// SPDX-License-Identifier: MIT
// zelk: the command-line tool over the zelk library. Exit codes: commands/exit_codes.h; messages
// go to standard error.
#include "commands/command.h"
#include "commands/did_you_mean.h"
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

// A failed write loses what the command printed: that is never "done". A reader that closed the
// pipe lost nothing it wanted: the run ends as done, quietly.
int checked_end(int exit_code) {
    if (exit_code == EXIT_OUTPUT_LOST) {
        return exit_code; // the command has said so
    }
    if (!flush_output()) {
        if (output_reader_gone()) {
            return exit_code;
        }
        report("writing to standard output failed (" + output_problem() + ")");
        return EXIT_OUTPUT_LOST;
    }
    return exit_code;
}

std::vector<std::string> command_names(const CLI::App &tool) {
    std::vector<std::string> names;
    for (const CLI::App *command : tool.get_subcommands([](const CLI::App *) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

std::vector<std::string> option_names(const CLI::App &command) {
    std::vector<std::string> names;
    for (const CLI::Option *option : command.get_options()) {
        for (const std::string &name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

std::string suggestion(const std::string &given, const std::vector<std::string> &names) {
    const std::optional<std::string> meant = closest_name(given, names);
    return meant ? ": did you mean " + *meant + "?" : "";
}

// What the parser could not place: an unknown command, an unknown option of a command, or an
// argument too many; with the name most likely meant.
std::string extras_message(const CLI::App &tool) {
    const std::vector<CLI::App *> chosen = tool.get_subcommands();
    if (chosen.empty()) {
        const std::string word = tool.remaining().front();
        if (word.rfind('-', 0) == 0) {
            return "unknown option " + word + suggestion(word, option_names(tool)) +
                   " (zelk help tells more)";
        }
        const std::string meant = suggestion(word, command_names(tool));
        return "unknown command \"" + word + "\"" +
               (meant.empty() ? std::string("; the commands are ") + COMMAND_NAMES : meant) +
               " (zelk help tells more)";
    }
    const CLI::App &command = *chosen.front();
    const std::string word = command.remaining().front();
    const std::string more = " (zelk help " + command.get_name() + " tells more)";
    if (word.rfind('-', 0) == 0 && word.size() > 1) {
        const std::string option = word.substr(0, word.find('='));
        return command.get_name() + ": unknown option " + option +
               suggestion(option, option_names(command)) + more;
    }
    return command.get_name() + ": one argument too many, \"" + word + "\"" + more;
}

int parse_failure(CLI::App &tool, const CLI::ParseError &error) {
    const int code = error.get_exit_code();
    if (code == static_cast<int>(CLI::ExitCodes::Success)) {
        (void)tool.exit(error); // --help or --version: the text goes to standard output
        return checked_end(EXIT_OK);
    }
    if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
        report(extras_message(tool));
        return EXIT_BAD_ARGUMENTS;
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
            const std::string meant = suggestion(*topic, command_names(tool));
            report("help: there is no command \"" + *topic + "\"" +
                   (meant.empty() ? std::string("; the commands are ") + COMMAND_NAMES : meant));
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
    const std::string exit_codes = zelk_tool::exit_code_table();
    tool.footer(exit_codes);
    // One command a run: "zelk help watch" explains watch instead of running it.
    tool.require_subcommand(0, 1);
    const std::vector<zelk_tool::command> commands = {
        zelk_tool::add_boards_command(tool), zelk_tool::add_read_command(tool),
        zelk_tool::add_watch_command(tool),  zelk_tool::add_doctor_command(tool),
        zelk_tool::add_help_command(tool),
    };
    for (const zelk_tool::command &command : commands) {
        command.app->footer(exit_codes);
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
