// SPDX-License-Identifier: MIT
// The doctor's own copy of the library and its recording provider in one program, over an SDK
// of the test's own handed in as the provider's operations: each operation the provider lacks is
// named where discovery needed it and in the report's opening, never shown as a status or taken
// for a success.
#include "doctor/doctor.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace zelk_tool;
using ::testing::HasSubstr;
using ::testing::Not;

// One counter board, at bus 2, slot 0, with its window at 0xE000: the SDK's only PCI 9050
// bridge.
constexpr uint32_t BOARD_BUS = 2;
constexpr sdk_handle BOARD_HANDLE = 7;

sdk_status BRIDGE_SDK_CALL find(device_location *location, uint32_t *request) {
    if (*request == SDK_COUNT_REQUEST) {
        *request = 1;
        return SDK_SUCCESS;
    }
    if (*request != 0) {
        return 0x201;
    }
    location->bus_number = BOARD_BUS;
    location->slot_number = 0;
    return SDK_SUCCESS;
}

uint32_t BRIDGE_SDK_CALL read_config(uint32_t bus, uint32_t, uint32_t offset, sdk_status *status) {
    *status = bus == BOARD_BUS ? SDK_SUCCESS : 0x201;
    return offset == 0x2C ? 0x249610B5U : 0xE001U;
}

sdk_status BRIDGE_SDK_CALL open(device_location *, sdk_handle *handle) {
    *handle = BOARD_HANDLE;
    return SDK_SUCCESS;
}

sdk_status BRIDGE_SDK_CALL close(sdk_handle) {
    return SDK_SUCCESS;
}

sdk_status BRIDGE_SDK_CALL port_access(sdk_handle, uint32_t, uint32_t, uint32_t *value) {
    *value = 0;
    return SDK_SUCCESS;
}

provider_operations whole_sdk() {
    provider_operations operations;
    operations.find = find;
    operations.read_config = read_config;
    operations.open = open;
    operations.close = close;
    operations.port_read = port_access;
    operations.port_write = port_access;
    return operations;
}

platform_look nothing_besides() {
    return {};
}

TEST(doctor_linked, names_each_operation_the_provider_lacks_where_discovery_needed_it) {
    struct lacking_case {
        const char *what;
        std::function<void(provider_operations &)> drop;
        int32_t found;
        std::vector<std::string> wanted;
    };
    const std::vector<lacking_case> cases = {
        {"nothing",
         [](provider_operations &) {},
         1,
         {"discovery: counted 1 PCI 9050 bridge (0x10b5:0x9050); searched index 0\n"
          "  bus 2, slot 0  0x10b5:0x9050 PCI 9050 bridge\n"
          "    board 0: opens\n"
          "    discovery: bridge index 0; config 0x2c = 0x249610b5, config 0x18 = 0x0000e001; "
          "opened\n"}},
        {"the search",
         [](provider_operations &sdk) { sdk.find = nullptr; },
         0,
         {"missing: the SDK provider has no PlxPciDeviceFind, so discovery can neither count nor "
          "search the bridges\n",
          "discovery: counting the PCI 9050 bridges (0x10b5:0x9050) failed: the SDK provider has "
          "no PlxPciDeviceFind\n"}},
        {"the register read",
         [](provider_operations &sdk) { sdk.read_config = nullptr; },
         0,
         {"missing: the SDK provider has no PlxPciConfigRegisterRead, so discovery cannot read a "
          "bridge's configuration registers\n",
          "    cannot be read: configuration register 0x2c: the SDK provider has no "
          "PlxPciConfigRegisterRead\n"
          "    discovery: bridge index 0; config 0x2c: the SDK provider has no "
          "PlxPciConfigRegisterRead; not opened\n"}},
        {"the open",
         [](provider_operations &sdk) { sdk.open = nullptr; },
         0,
         {"missing: the SDK provider has no PlxPciDeviceOpen, so discovery cannot open a board\n",
          "    a counter board, but it does not open: the SDK provider has no PlxPciDeviceOpen\n"
          "    discovery: bridge index 0; config 0x2c = 0x249610b5, config 0x18 = 0x0000e001; "
          "open: the SDK provider has no PlxPciDeviceOpen\n"}},
        {"the port write and the close",
         [](provider_operations &sdk) {
             sdk.port_write = nullptr;
             sdk.close = nullptr;
         },
         1,
         {"missing: the SDK provider has no PlxPciDeviceClose, so the library cannot close a "
          "board\nmissing: the SDK provider has no PlxIoPortWrite, so no channel can be started\n",
          "    board 0: opens\n"}},
    };
    for (const lacking_case &lacking : cases) {
        provider_operations operations = whole_sdk();
        lacking.drop(operations);
        const sdk_provider vendor = {provider_kind::vendor_sdk, "/opt/vendor/libPlxApi.so.1",
                                     "64-bit"};
        const doctor_outcome outcome = diagnose(operations, vendor, nothing_besides);
        EXPECT_EQ(outcome.found, lacking.found) << lacking.what;
        EXPECT_THAT(outcome.report,
                    HasSubstr("SDK provider: vendor SDK (/opt/vendor/libPlxApi.so.1, 64-bit)\n"))
            << lacking.what;
        for (const std::string &wanted : lacking.wanted) {
            EXPECT_THAT(outcome.report, HasSubstr(wanted)) << lacking.what;
        }
        EXPECT_THAT(outcome.report, Not(HasSubstr("status 0x"))) << lacking.what;
        if (std::string(lacking.what) == "nothing") {
            EXPECT_THAT(outcome.report, Not(HasSubstr("missing:")));
        }
    }
}

} // namespace
