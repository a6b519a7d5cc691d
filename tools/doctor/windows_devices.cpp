// SPDX-License-Identifier: MIT
#include "doctor/windows_devices.h"

#include "hardware/counter_board.h"

#include <cctype>
#include <cstdio>

namespace zelk_tool {

namespace {

std::string hex(uint32_t value, int digits) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string upper(std::string text) {
    for (char &letter : text) {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
    return text;
}

// The hexadecimal value after `field` ("DEV_") in the hardware ID, when it has `digits` of them.
bool field_value(const std::string &hardware_id, const std::string &field, size_t digits,
                 uint32_t *value) {
    const std::string text = upper(hardware_id);
    size_t at = text.find("\\" + field);
    at = at == std::string::npos ? text.find("&" + field) : at;
    if (at == std::string::npos || at + 1 + field.size() + digits > text.size()) {
        return false;
    }
    const std::string number = text.substr(at + 1 + field.size(), digits);
    uint32_t result = 0;
    for (const char digit : number) {
        if (std::isxdigit(static_cast<unsigned char>(digit)) == 0) {
            return false;
        }
        const bool decimal = std::isdigit(static_cast<unsigned char>(digit)) != 0;
        result = result * 16 + static_cast<uint32_t>(decimal ? digit - '0' : digit - 'A' + 10);
    }
    *value = result;
    return true;
}

struct known_problem {
    uint32_t code;
    const char *meaning;
    const char *fix;
};

constexpr const char *REINSTALL = "reinstall the bridge maker's driver for the device";

// The device manager's problem codes a board's driver is likely to show, as Windows documents
// them.
constexpr known_problem KNOWN_PROBLEMS[] = {
    {1, "the device is not configured correctly", "update its driver in Device Manager"},
    {3, "its driver may be damaged, or the system is short of memory", REINSTALL},
    {10, "the device cannot start", REINSTALL},
    {12, "the device cannot find enough free resources (I/O ports or an interrupt)",
     "free them for it in Device Manager or the firmware setup, or move the board to another "
     "slot"},
    {14, "the device cannot work until Windows restarts", "restart Windows"},
    {18, "its driver must be reinstalled", REINSTALL},
    {19, "its configuration in the registry is incomplete or damaged",
     "uninstall the device in Device Manager and scan for hardware changes"},
    {22, "the device is disabled", "enable it in Device Manager"},
    {24, "the device is not present, not working, or lacks its drivers",
     "check that the board sits firmly in its slot, and install the bridge maker's driver"},
    {28, "no driver is installed for it",
     "install the bridge maker's PCI 9050 driver (from its SDK) for this device"},
    {29, "the firmware has disabled the device", "enable it in the firmware (BIOS) setup"},
    {31, "Windows cannot load its driver", REINSTALL},
    {32, "its driver's service is disabled",
     "set the driver's service to start on demand, or reinstall the driver"},
    {37, "its driver failed to start up", "install the bridge maker's driver for this Windows"},
    {39, "its driver is missing or damaged", REINSTALL},
    {43, "Windows stopped the device, for it reported problems",
     "restart Windows; if it stays, reinstall the driver or move the board to another slot"},
    {48, "Windows blocks its driver as known to cause problems",
     "install the bridge maker's current driver"},
    {52, "the digital signature of its driver cannot be verified",
     "install a signed driver from the bridge maker"},
};

// "a counter board: 0x10b5:0x9050 PCI 9050 bridge, subsystem 0x2496", or why it is none.
std::string identity_text(const windows_pci_device &device) {
    const pci_hardware_ids ids = read_hardware_ids(
        device.hardware_ids.empty() ? device.instance_id : device.hardware_ids.front());
    if (!ids.has_vendor || !ids.has_device) {
        return "not a counter board, as far as its hardware ID (" +
               (device.hardware_ids.empty() ? device.instance_id : device.hardware_ids.front()) +
               ") tells";
    }
    const std::string pair = hex(ids.vendor_id, 4) + ":" + hex(ids.device_id, 4);
    if (ids.device_id != BRIDGE_DEVICE_ID) {
        return "not a counter board: " + pair + ", another device of the bridge maker";
    }
    const std::string bridge = pair + " PCI 9050 bridge";
    if (!ids.has_subsystem) {
        return "a PCI 9050 bridge of unknown subsystem: " + bridge;
    }
    const uint32_t subsystem_id = ids.subsystem >> SUBSYSTEM_ID_SHIFT;
    if (!names_counter_board(ids.subsystem)) {
        return "not a counter board: " + bridge + ", subsystem " + hex(subsystem_id, 4) +
               ", not the counter board's " + hex(BOARD_SUBSYSTEM_ID, 4);
    }
    return "a counter board: " + bridge + ", subsystem " + hex(subsystem_id, 4);
}

// "driver: PlxPci9050, started", "driver: none, problem 28: no driver is installed for it".
std::string driver_text(const windows_pci_device &device) {
    std::string text = "driver: " + (device.driver.empty() ? std::string("none") : device.driver);
    if (!device.state_known) {
        return text + ", state unknown (the device manager does not say)";
    }
    if (device.problem != 0) {
        const device_problem problem = problem_of(device.problem);
        return text + ", problem " + std::to_string(device.problem) + ": " +
               (problem.meaning.empty() ? "Device Manager's properties of the device explain it"
                                        : problem.meaning);
    }
    return text + (device.started ? ", started" : ", not started");
}

} // namespace

pci_hardware_ids read_hardware_ids(const std::string &hardware_id) {
    pci_hardware_ids ids;
    ids.has_vendor = field_value(hardware_id, "VEN_", 4, &ids.vendor_id);
    ids.has_device = field_value(hardware_id, "DEV_", 4, &ids.device_id);
    ids.has_subsystem = field_value(hardware_id, "SUBSYS_", 8, &ids.subsystem);
    return ids;
}

device_problem problem_of(uint32_t code) {
    for (const known_problem &known : KNOWN_PROBLEMS) {
        if (known.code == code) {
            return {known.meaning, known.fix};
        }
    }
    return {};
}

void print_windows_devices(const windows_pci_listing &listing, std::ostream &out) {
    const std::string vendor = "(vendor " + hex(BRIDGE_VENDOR_ID, 4) + ")";
    if (!listing.failure.empty()) {
        out << "Windows' list of PCI devices cannot be read: " << listing.failure << "\n";
        return;
    }
    if (listing.devices.empty()) {
        out << "Windows knows no PCI device of the bridge maker " << vendor << "\n";
        return;
    }
    const size_t known = listing.devices.size();
    out << "Windows knows " << known << (known == 1 ? " PCI device" : " PCI devices")
        << " of the bridge maker " << vendor << ":\n";
    for (const windows_pci_device &device : listing.devices) {
        out << "  " << device.instance_id << (device.location.empty() ? "" : "  " + device.location)
            << "\n";
        out << "    " << identity_text(device)
            << (device.name.empty() ? "" : " (\"" + device.name + "\")") << "\n";
        out << "    " << driver_text(device) << "\n";
        const device_problem problem = device.problem != 0 && device.state_known
                                           ? problem_of(device.problem)
                                           : device_problem{};
        if (!problem.fix.empty()) {
            out << "    fix: " << problem.fix << "\n";
        }
    }
}

} // namespace zelk_tool
