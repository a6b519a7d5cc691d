/* SPDX-License-Identifier: MIT */
// A subcommand of the tool: its options are registered on the application, and `run` does its
// work once the command line has been parsed, answering the tool's exit code (exit_codes.h).
#ifndef ZELK_TOOLS_COMMAND_H
#define ZELK_TOOLS_COMMAND_H

#include "commands/exit_codes.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <string>

namespace zelk_tool {

struct command {
    CLI::App *app = nullptr;
    std::function<int()> run;
};

command add_boards_command(CLI::App &tool);
command add_read_command(CLI::App &tool);
command add_watch_command(CLI::App &tool);
command add_doctor_command(CLI::App &tool);
command add_help_command(CLI::App &tool);

// Writes "zelk: <message>" and a newline to standard error.
void report(const std::string &message);

} // namespace zelk_tool

#endif
