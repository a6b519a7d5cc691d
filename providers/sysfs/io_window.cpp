// SPDX-License-Identifier: MIT
#include "sysfs/io_window.h"

#include "sysfs/sysfs_files.h"

namespace {

// A resource file holds one line per resource of the device, under 60 bytes each, and a
// device has well under 20 resources.
constexpr size_t RESOURCE_TEXT_SIZE = 2048;

const char *line_at(const char *text, uint32_t line) {
    for (uint32_t skipped = 0; skipped < line; ++skipped) {
        while (*text != '\n') {
            if (*text == '\0') {
                return nullptr;
            }
            ++text;
        }
        ++text;
    }
    return text;
}

int hex_digit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

// One "0x" field of at most 16 digits, followed by a blank or the line's end.
const char *read_field(const char *text, uint64_t *value) {
    constexpr int MOST_DIGITS = 16;
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    if (text[0] != '0' || text[1] != 'x') {
        return nullptr;
    }
    text += 2;
    uint64_t parsed = 0;
    int digits = 0;
    for (int digit = hex_digit(*text); digit >= 0; digit = hex_digit(*++text)) {
        if (++digits > MOST_DIGITS) {
            return nullptr;
        }
        parsed = (parsed << 4U) | static_cast<uint64_t>(digit);
    }
    const bool ends_well = *text == ' ' || *text == '\t' || *text == '\n' || *text == '\0';
    if (digits == 0 || !ends_well) {
        return nullptr;
    }
    *value = parsed;
    return text;
}

} // namespace

sysfs_problem parse_io_window(const char *resource_text, io_window *window) {
    *window = io_window{};
    const char *line = line_at(resource_text, WINDOW_RESOURCE_LINE);
    io_window parsed{};
    line = line == nullptr ? nullptr : read_field(line, &parsed.start);
    line = line == nullptr ? nullptr : read_field(line, &parsed.end);
    line = line == nullptr ? nullptr : read_field(line, &parsed.flags);
    if (line == nullptr) {
        return problem_of(sysfs_malformed_resource, sysfs_file_resource);
    }
    *window = parsed;
    if ((parsed.flags & RESOURCE_IO) == 0) {
        return problem_of(sysfs_not_io_window, sysfs_file_resource);
    }
    if ((parsed.flags & (RESOURCE_UNSET | RESOURCE_DISABLED)) != 0 || parsed.end < parsed.start) {
        return problem_of(sysfs_window_unassigned, sysfs_file_resource);
    }
    return SYSFS_NO_PROBLEM;
}

sysfs_problem read_io_window(const char *root, const char *device, io_window *window) {
    *window = io_window{};
    char path[SYSFS_PATH_SIZE];
    sysfs_problem problem =
        device_file_path(root, device, "resource", sysfs_file_resource, path, sizeof path);
    if (is_problem(problem)) {
        return problem;
    }
    char text[RESOURCE_TEXT_SIZE];
    problem = read_text_file(path, sysfs_file_resource, text, sizeof text);
    if (is_problem(problem)) {
        return problem;
    }
    return parse_io_window(text, window);
}

bool window_holds(const io_window &window, uint32_t port) {
    return port >= window.start && port <= window.end;
}
