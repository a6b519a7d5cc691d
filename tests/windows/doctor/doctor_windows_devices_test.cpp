// SPDX-License-Identifier: MIT
// zelk doctor's account of the PCI devices Windows knows, fed through its seam with a listing
// of the test's own, as SetupAPI would give it on a machine with boards (Wine has no PCI
// devices): a board whose driver has a problem is explained with the fix; and the SetupAPI part
// itself reads Windows' list without failing.
#include "doctor/doctor_findings.h"
#include "doctor/windows_devices.h"

#include <gmock/gmock.h>

#include <sstream>

namespace {

using namespace zelk_tool;
using ::testing::HasSubstr;

windows_pci_device device(const std::string &hardware_id, const std::string &instance_tail,
                          const std::string &driver, bool started, uint32_t problem) {
    windows_pci_device found;
    found.instance_id = hardware_id + "\\" + instance_tail;
    found.hardware_ids = {hardware_id, "PCI\\VEN_10B5&DEV_9050"};
    found.location = "PCI bus 4, device " + instance_tail.substr(0, 1) + ", function 0";
    found.driver = driver;
    found.state_known = true;
    found.started = started;
    found.problem = problem;
    return found;
}

std::string section_of(const windows_pci_listing &listing) {
    std::ostringstream out;
    print_windows_devices(listing, out);
    return out.str();
}

constexpr const char *BOARD_ID = "PCI\\VEN_10B5&DEV_9050&SUBSYS_249610B5&REV_01";

TEST(windows_devices, each_device_with_its_drivers_state_and_the_fix_for_a_problem) {
    windows_pci_listing listing;
    listing.devices = {
        device(BOARD_ID, "2&1F7DBC9F&0&20F0", "PlxPci9050", true, 0),
        device(BOARD_ID, "3&2B8E&0&18F0", "", false, 28),
        device(BOARD_ID, "5&3C9F&0&28F0", "PlxPci9050", false, 12),
        device("PCI\\VEN_10B5&DEV_9050&SUBSYS_905010B5&REV_01", "6&4DA0&0&30F0", "PlxPci9050",
               false, 0),
        device("PCI\\VEN_10B5&DEV_8112&SUBSYS_811210B5&REV_AA", "7&5EB1&0&00E4", "pci", true, 0),
        device(BOARD_ID, "8&6FC2&0&38F0", "PlxPci9050", false, 99),
    };
    listing.devices[5].state_known = false;
    listing.devices[0].name = "PCI 9050 counter board";

    EXPECT_EQ(
        section_of(listing),
        "Windows knows 6 PCI devices of the bridge maker (vendor 0x10b5):\n"
        "  PCI\\VEN_10B5&DEV_9050&SUBSYS_249610B5&REV_01\\2&1F7DBC9F&0&20F0  PCI bus 4, device 2, "
        "function 0\n"
        "    a counter board: 0x10b5:0x9050 PCI 9050 bridge, subsystem 0x2496 (\"PCI 9050 counter "
        "board\")\n"
        "    driver: PlxPci9050, started\n"
        "  PCI\\VEN_10B5&DEV_9050&SUBSYS_249610B5&REV_01\\3&2B8E&0&18F0  PCI bus 4, device 3, "
        "function 0\n"
        "    a counter board: 0x10b5:0x9050 PCI 9050 bridge, subsystem 0x2496\n"
        "    driver: none, problem 28: no driver is installed for it\n"
        "    fix: install the bridge maker's PCI 9050 driver (from its SDK) for this device\n"
        "  PCI\\VEN_10B5&DEV_9050&SUBSYS_249610B5&REV_01\\5&3C9F&0&28F0  PCI bus 4, device 5, "
        "function 0\n"
        "    a counter board: 0x10b5:0x9050 PCI 9050 bridge, subsystem 0x2496\n"
        "    driver: PlxPci9050, problem 12: the device cannot find enough free resources (I/O "
        "ports or an interrupt)\n"
        "    fix: free them for it in Device Manager or the firmware setup, or move the board to "
        "another slot\n"
        "  PCI\\VEN_10B5&DEV_9050&SUBSYS_905010B5&REV_01\\6&4DA0&0&30F0  PCI bus 4, device 6, "
        "function 0\n"
        "    not a counter board: 0x10b5:0x9050 PCI 9050 bridge, subsystem 0x9050, not the "
        "counter board's 0x2496\n"
        "    driver: PlxPci9050, not started\n"
        "  PCI\\VEN_10B5&DEV_8112&SUBSYS_811210B5&REV_AA\\7&5EB1&0&00E4  PCI bus 4, device 7, "
        "function 0\n"
        "    not a counter board: 0x10b5:0x8112, another device of the bridge maker\n"
        "    driver: pci, started\n"
        "  PCI\\VEN_10B5&DEV_9050&SUBSYS_249610B5&REV_01\\8&6FC2&0&38F0  PCI bus 4, device 8, "
        "function 0\n"
        "    a counter board: 0x10b5:0x9050 PCI 9050 bridge, subsystem 0x2496\n"
        "    driver: PlxPci9050, state unknown (the device manager does not say)\n");

    listing.devices = {device(BOARD_ID, "9&70D3&0&40F0", "PlxPci9050", false, 99)};
    EXPECT_THAT(section_of(listing),
                HasSubstr("    driver: PlxPci9050, problem 99: Device Manager's properties of the "
                          "device explain it\n"));
}

TEST(windows_devices, an_empty_or_unreadable_list_says_so) {
    EXPECT_EQ(section_of({}), "Windows knows no PCI device of the bridge maker (vendor 0x10b5)\n");
    windows_pci_listing unreadable;
    unreadable.failure = "SetupDiGetClassDevs failed (error 5)";
    EXPECT_EQ(section_of(unreadable),
              "Windows' list of PCI devices cannot be read: SetupDiGetClassDevs failed (error "
              "5)\n");
}

TEST(windows_devices, the_hardware_id_gives_the_bridges_ids) {
    const pci_hardware_ids board = read_hardware_ids("pci\\ven_10b5&dev_9050&subsys_249610b5");
    EXPECT_TRUE(board.has_vendor && board.has_device && board.has_subsystem);
    EXPECT_EQ(board.vendor_id, 0x10B5U);
    EXPECT_EQ(board.device_id, 0x9050U);
    EXPECT_EQ(board.subsystem, 0x249610B5U);
    const pci_hardware_ids bare = read_hardware_ids("PCI\\VEN_10B5&DEV_90G0&CC_068000");
    EXPECT_TRUE(bare.has_vendor);
    EXPECT_FALSE(bare.has_device) << "not four hexadecimal digits";
    EXPECT_FALSE(bare.has_subsystem);
}

TEST(windows_devices, the_doctors_report_shows_windows_list_after_the_provider) {
    windows_pci_listing listing;
    listing.devices = {device(BOARD_ID, "3&2B8E&0&18F0", "", false, 28)};
    doctor_evidence evidence;
    evidence.provider = {provider_kind::vendor_sdk, "C:\\Program Files\\PLX\\PlxApi.dll", "64-bit"};
    evidence.windows_devices = &listing;
    std::ostringstream out;
    print_doctor_heading(evidence, out);
    EXPECT_THAT(out.str(),
                HasSubstr("SDK provider: vendor SDK (C:\\Program Files\\PLX\\PlxApi.dll, "
                          "64-bit)\nA vendor SDK answers the library"));
    EXPECT_THAT(out.str(), HasSubstr("it.\nWindows knows 1 PCI device of the bridge maker (vendor "
                                     "0x10b5):\n"));
    EXPECT_THAT(out.str(), HasSubstr("    driver: none, problem 28: no driver is installed for "
                                     "it\n    fix: install the bridge maker's PCI 9050 driver"));
}

TEST(windows_devices, setupapi_lists_only_the_bridge_makers_devices) {
    const windows_pci_listing listing = list_windows_pci_devices();
    EXPECT_EQ(listing.failure, "");
    for (const windows_pci_device &found : listing.devices) {
        ASSERT_FALSE(found.hardware_ids.empty()) << found.instance_id;
        EXPECT_EQ(read_hardware_ids(found.hardware_ids.front()).vendor_id, 0x10B5U)
            << found.instance_id;
    }
}

} // namespace
