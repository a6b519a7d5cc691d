/* SPDX-License-Identifier: MIT */
// The PCI devices of the bridge maker that Windows knows, as its device manager lists them
// (SetupAPI), with the state of each one's driver: whether the board on the desk is seen by
// Windows at all, and why a vendor SDK cannot reach it. The listing is the seam: the SetupAPI
// part (windows_device_listing.cpp, Windows only) makes one, and what it means is read from it
// alone (windows_devices.cpp), so a test can hand it any machine's devices.
#ifndef ZELK_TOOLS_WINDOWS_DEVICES_H
#define ZELK_TOOLS_WINDOWS_DEVICES_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zelk_tool {

struct windows_pci_device {
    std::string instance_id;               // PCI\VEN_10B5&DEV_9050&SUBSYS_249610B5&REV_01\4&...
    std::vector<std::string> hardware_ids; // the most specific first
    std::string name;                      // the device manager's name, "" when it has none
    std::string location;                  // "PCI bus 3, device 0, function 0", "" when unknown
    std::string driver;                    // the driver's service, "" when none is installed
    bool state_known = false;              // the device manager told the device's state
    bool started = false;                  // its driver has started it
    uint32_t problem = 0;                  // the device manager's problem code, 0 for none
};

struct windows_pci_listing {
    std::string failure;                     // why the list could not be read, "" when it could
    std::vector<windows_pci_device> devices; // those of the bridge maker's vendor ID
};

// Windows' own list (SetupAPI). Only on Windows.
windows_pci_listing list_windows_pci_devices();

// The IDs in a PCI hardware ID ("PCI\VEN_10B5&DEV_9050&SUBSYS_249610B5&REV_01"); a field that
// is not there reads as absent.
struct pci_hardware_ids {
    bool has_vendor = false;
    uint32_t vendor_id = 0;
    bool has_device = false;
    uint32_t device_id = 0;
    bool has_subsystem = false;
    uint32_t subsystem = 0; // subsystem ID << 16 | subsystem vendor ID, as register 0x2C holds it
};
pci_hardware_ids read_hardware_ids(const std::string &hardware_id);

// What a problem code of the device manager means, and what to do; "" when the code is not one
// this list explains.
struct device_problem {
    std::string meaning;
    std::string fix;
};
device_problem problem_of(uint32_t code);

// The section of `zelk doctor` that tells of Windows' devices.
void print_windows_devices(const windows_pci_listing &listing, std::ostream &out);

} // namespace zelk_tool

#endif
