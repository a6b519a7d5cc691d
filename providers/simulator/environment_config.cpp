// SPDX-License-Identifier: MIT
// The served bus as the environment asks for it: ZELK_SIM_BOARDS or ZELK_SIM_CONFIG, read as a
// text of the served bus's dialect.
#include "config_file.h"
#include "served_bus.h"
#include "simulator_limits.h"
#include "statement_words.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace zelk_sim {

namespace {

bool parse_board_count(const char *text, long &boards) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || text[0] < '0' || text[0] > '9' || value < 0 ||
        value > ZELK_SIM_MAX_BOARDS) {
        return false;
    }
    boards = value;
    return true;
}

// The text the environment describes the bus in, and the file it came from ("" for none); nothing
// for a setting that is refused.
struct described_bus {
    std::string text;
    std::string file;
};

std::optional<described_bus> environment_description(std::string &error) {
    const char *boards_text = environment_value("ZELK_SIM_BOARDS");
    const char *config_path = environment_value("ZELK_SIM_CONFIG");
    if (boards_text != nullptr && config_path != nullptr) {
        error = "ZELK_SIM_BOARDS and ZELK_SIM_CONFIG are both set; set only one";
        return std::nullopt;
    }
    if (config_path != nullptr) {
        described_bus described{"", config_path};
        if (!read_config_file(config_path, described.text, error)) {
            return std::nullopt;
        }
        return described;
    }
    long boards = ZELK_SIM_DEFAULT_BOARDS;
    if (boards_text != nullptr && !parse_board_count(boards_text, boards)) {
        error = "ZELK_SIM_BOARDS is " + quoted(boards_text) +
                ", not a number of boards from 0 to " + std::to_string(ZELK_SIM_MAX_BOARDS);
        return std::nullopt;
    }
    return described_bus{"boards " + std::to_string(boards), ""};
}

} // namespace

std::string &served_bus_error() {
    static std::string error;
    return error;
}

bool reload_served_bus() {
    std::string error;
    const std::optional<described_bus> described = environment_description(error);
    if (described && load_served_bus(described->text, error)) {
        served_bus_error().clear();
        return true;
    }
    if (described && !described->file.empty()) {
        // "line N: ..." of the file becomes "path:N: ..."
        error = described->file + ":" + error.substr(std::strlen("line "));
    } else if (!described) {
        std::string unused;
        (void)load_served_bus("", unused);
    }
    served_bus_error() = error;
    std::fprintf(stderr, "zelk simulator: %s; the simulated bus is empty\n", error.c_str());
    return false;
}

} // namespace zelk_sim
