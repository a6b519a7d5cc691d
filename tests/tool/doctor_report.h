/* SPDX-License-Identifier: MIT */
// Reading the doctor's report in a test.
#ifndef ZELK_TESTS_DOCTOR_REPORT_H
#define ZELK_TESTS_DOCTOR_REPORT_H

#include <sstream>
#include <string>

// The lines the report gives the device `name` ("bus 3, slot 0" or a sysfs name): its facts
// line and the lines indented under it.
inline std::string device_lines(const std::string &report, const std::string &name) {
    std::istringstream lines(report);
    std::string line;
    std::string found;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.rfind("  " + name + "  ", 0) == 0) {
            inside = true;
        } else if (line.rfind("    ", 0) != 0) {
            inside = false;
        }
        if (inside) {
            found += line + "\n";
        }
    }
    return found;
}

#endif
