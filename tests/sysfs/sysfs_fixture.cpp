// SPDX-License-Identifier: MIT
#include "sysfs_fixture.h"

#include <cstdio>

namespace {

// Turns the SDK's per-index searches back into PCI folder names, so that a test can ask for a
// device by name. Both members count first and then search each index below that count; a failed
// count leaves nothing to search. Handles that open successfully go into opened_, which TearDown
// closes.
std::string name_of(const device_location &location) {
    char name[32];
    // Bus 260 and slot 95 give 0001:04:1f.2: the domain sits above the low eight bus bits, the
    // function above the low five slot bits.
    std::snprintf(name, sizeof name, "%04x:%02x:%02x.%x", location.bus_number >> 8U,
                  location.bus_number & 0xFFU, location.slot_number & 0x1FU,
                  location.slot_number >> 5U);
    return name;
}

} // namespace

std::vector<std::string> sysfs_test::listed_names() {
    std::vector<std::string> names;
    const std::optional<uint32_t> listed = count(any_device_location());
    EXPECT_TRUE(listed.has_value());
    for (uint32_t index = 0; index < listed.value_or(0); ++index) {
        const std::optional<device_location> found = find(index);
        names.push_back(found ? name_of(*found) : "search failed");
    }
    return names;
}

sdk_status sysfs_test::open_status(const std::string &name, sdk_handle *handle) {
    const std::optional<uint32_t> listed = count(any_device_location());
    for (uint32_t index = 0; index < listed.value_or(0); ++index) {
        std::optional<device_location> found = find(index);
        if (found && name_of(*found) == name) {
            const sdk_status status = PlxPciDeviceOpen(&*found, handle);
            if (status == SDK_SUCCESS) {
                opened_.push_back(*handle);
            }
            return status;
        }
    }
    ADD_FAILURE() << name << " is not listed";
    return 0;
}
