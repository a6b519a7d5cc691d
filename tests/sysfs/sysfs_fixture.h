/* SPDX-License-Identifier: MIT */
// A test over a fresh PCI tree, with helpers that call the six operations as discovery does.
// Every handle a test opens through open_named is closed afterwards.
#ifndef ZELK_TESTS_SYSFS_SYSFS_FIXTURE_H
#define ZELK_TESTS_SYSFS_SYSFS_FIXTURE_H

#include "sdk/bridge_sdk.h"
#include "sysfs/open_devices.h"
#include "sysfs/sysfs_problem.h"

#include "pci_tree.h"
#include "sdk_locations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

inline sdk_status status_for(sysfs_failure failure) {
    return status_of(problem_of(failure));
}

class sysfs_test : public ::testing::Test {
protected:
    void TearDown() override {
        for (const sdk_handle handle : opened_) {
            (void)PlxPciDeviceClose(handle);
        }
    }

    // The counting search for `location`; nullopt when it fails.
    static std::optional<uint32_t> count(device_location location) {
        uint32_t request = SDK_COUNT_REQUEST;
        if (PlxPciDeviceFind(&location, &request) != SDK_SUCCESS) {
            return std::nullopt;
        }
        return request;
    }

    static std::optional<uint32_t> count_bridges() { return count(bridge_location()); }

    // The record a per-index search fills; nullopt when it fails.
    static std::optional<device_location> find(uint32_t index,
                                               device_location location = any_device_location()) {
        uint32_t request = index;
        if (PlxPciDeviceFind(&location, &request) != SDK_SUCCESS) {
            return std::nullopt;
        }
        EXPECT_EQ(request, index) << "a per-index search leaves the index as it was";
        return location;
    }

    // The folder names of every listed device, by SDK index, after a fresh count.
    static std::vector<std::string> listed_names();

    // Opens the listed device `name` as discovery would: count, find its index, open.
    sdk_handle open_named(const std::string &name) {
        sdk_handle handle = 0;
        EXPECT_EQ(open_status(name, &handle), SDK_SUCCESS) << name;
        return handle;
    }

    // The open's status, after a fresh count and the per-index search that names `name`.
    sdk_status open_status(const std::string &name, sdk_handle *handle);

    pci_tree tree;

private:
    std::vector<sdk_handle> opened_;
};

#endif
