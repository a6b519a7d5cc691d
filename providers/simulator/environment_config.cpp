// SPDX-License-Identifier: MIT
// The simulated bus as the environment asks for it: ZELK_SIM_BOARDS or ZELK_SIM_CONFIG.
#include "config_file.h"
#include "environment_bus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelk_sim {

namespace {

bool parse_board_count(const char *text, int32_t &boards) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || text[0] < '0' || text[0] > '9' || value < 0 ||
        value > MAX_BOARDS) {
        return false;
    }
    boards = static_cast<int32_t>(value);
    return true;
}

std::optional<bus_description> description_from_environment(std::string &error) {
    const char *boards_text = environment_value("ZELK_SIM_BOARDS");
    const char *config_path = environment_value("ZELK_SIM_CONFIG");
    if (boards_text != nullptr && config_path != nullptr) {
        error = "ZELK_SIM_BOARDS and ZELK_SIM_CONFIG are both set; set only one";
        return std::nullopt;
    }
    if (config_path != nullptr) {
        std::string text;
        if (!read_config_file(config_path, text, error)) {
            return std::nullopt;
        }
        std::optional<bus_description> description = parse_bus_description(text, error);
        if (!description) {
            // "line N: ..." becomes "path:N: ..."
            error = std::string(config_path) + ":" + error.substr(std::strlen("line "));
        }
        return description;
    }
    int32_t boards = DEFAULT_BOARDS;
    if (boards_text != nullptr && !parse_board_count(boards_text, boards)) {
        error = "ZELK_SIM_BOARDS is " + quoted(boards_text) +
                ", not a number of boards from 0 to " + std::to_string(MAX_BOARDS);
        return std::nullopt;
    }
    return default_bus(boards);
}

} // namespace

bool build_bus_from_environment(simulated_bus &bus) {
    std::string error;
    std::optional<bus_description> description = description_from_environment(error);
    if (description && build_bus(bus, *description, error)) {
        bus.config_error.clear();
        return true;
    }
    if (description) {
        // A fault line that names a device the file does not declare.
        const char *config_path = environment_value("ZELK_SIM_CONFIG");
        error = std::string(config_path) + ":" + error.substr(std::strlen("line "));
    }
    std::string unused;
    (void)build_bus(bus, bus_description{}, unused);
    bus.config_error = error;
    std::fprintf(stderr, "zelk simulator: %s; the simulated bus is empty\n", error.c_str());
    return false;
}

} // namespace zelk_sim
