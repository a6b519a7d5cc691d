// SPDX-License-Identifier: MIT
// Windows' own list of the bridge maker's PCI devices, through SetupAPI: every present device
// the PCI enumerator knows, its hardware IDs, and its state from the configuration manager
// (CM_Get_DevNode_Status). SetupAPI is loaded here, when the doctor asks, so that the tool's
// other commands start without it.
#include "doctor/windows_devices.h"

#include "hardware/counter_board.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
// clang-format on

#include <cstdio>

namespace zelk_tool {

namespace {

using get_class_devs = decltype(&SetupDiGetClassDevsA);
using enum_device_info = decltype(&SetupDiEnumDeviceInfo);
using get_registry_property = decltype(&SetupDiGetDeviceRegistryPropertyA);
using get_instance_id = decltype(&SetupDiGetDeviceInstanceIdA);
using destroy_info_list = decltype(&SetupDiDestroyDeviceInfoList);
using get_node_status = decltype(&CM_Get_DevNode_Status);

struct setupapi_functions {
    get_class_devs class_devs = nullptr;
    enum_device_info enum_info = nullptr;
    get_registry_property registry_property = nullptr;
    get_instance_id instance_id = nullptr;
    destroy_info_list destroy = nullptr;
    get_node_status node_status = nullptr;
};

template <typename Function>
Function function_of(HMODULE module, const char *name) {
    return module == nullptr
               ? nullptr
               : reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// The functions, or why they are not there.
std::string load_setupapi(setupapi_functions *functions) {
    HMODULE setupapi = LoadLibraryA("setupapi.dll");
    if (setupapi == nullptr) {
        return "setupapi.dll does not load (error " + std::to_string(GetLastError()) + ")";
    }
    HMODULE configuration_manager = LoadLibraryA("cfgmgr32.dll");
    functions->class_devs = function_of<get_class_devs>(setupapi, "SetupDiGetClassDevsA");
    functions->enum_info = function_of<enum_device_info>(setupapi, "SetupDiEnumDeviceInfo");
    functions->registry_property =
        function_of<get_registry_property>(setupapi, "SetupDiGetDeviceRegistryPropertyA");
    functions->instance_id = function_of<get_instance_id>(setupapi, "SetupDiGetDeviceInstanceIdA");
    functions->destroy = function_of<destroy_info_list>(setupapi, "SetupDiDestroyDeviceInfoList");
    functions->node_status =
        function_of<get_node_status>(configuration_manager, "CM_Get_DevNode_Status");
    if (functions->node_status == nullptr) {
        functions->node_status = function_of<get_node_status>(setupapi, "CM_Get_DevNode_Status");
    }
    if (functions->class_devs == nullptr || functions->enum_info == nullptr ||
        functions->registry_property == nullptr || functions->instance_id == nullptr ||
        functions->destroy == nullptr) {
        return "setupapi.dll lacks the device functions";
    }
    return "";
}

// A text property; REG_MULTI_SZ ones come back as their strings, the first first.
std::vector<std::string> property_strings(const setupapi_functions &functions, HDEVINFO set,
                                          SP_DEVINFO_DATA *device, DWORD property) {
    char buffer[2048] = {};
    DWORD type = 0;
    if (functions.registry_property(set, device, property, &type, reinterpret_cast<BYTE *>(buffer),
                                    sizeof buffer - 2, nullptr) == FALSE) {
        return {};
    }
    std::vector<std::string> strings;
    for (const char *text = buffer; *text != '\0'; text += strings.back().size() + 1) {
        strings.emplace_back(text);
        if (type != REG_MULTI_SZ) {
            break;
        }
    }
    return strings;
}

std::string property_text(const setupapi_functions &functions, HDEVINFO set,
                          SP_DEVINFO_DATA *device, DWORD property) {
    const std::vector<std::string> strings = property_strings(functions, set, device, property);
    return strings.empty() ? "" : strings.front();
}

bool of_the_bridge_maker(const std::vector<std::string> &hardware_ids) {
    if (hardware_ids.empty()) {
        return false;
    }
    const pci_hardware_ids ids = read_hardware_ids(hardware_ids.front());
    return ids.has_vendor && ids.vendor_id == BRIDGE_VENDOR_ID;
}

windows_pci_device described(const setupapi_functions &functions, HDEVINFO set,
                             SP_DEVINFO_DATA *device,
                             const std::vector<std::string> &hardware_ids) {
    windows_pci_device found;
    found.hardware_ids = hardware_ids;
    char instance[MAX_DEVICE_ID_LEN] = {};
    if (functions.instance_id(set, device, instance, sizeof instance, nullptr) != FALSE) {
        found.instance_id = instance;
    }
    found.name = property_text(functions, set, device, SPDRP_FRIENDLYNAME);
    if (found.name.empty()) {
        found.name = property_text(functions, set, device, SPDRP_DEVICEDESC);
    }
    found.location = property_text(functions, set, device, SPDRP_LOCATION_INFORMATION);
    found.driver = property_text(functions, set, device, SPDRP_SERVICE);
    ULONG status = 0;
    ULONG problem = 0;
    if (functions.node_status != nullptr &&
        functions.node_status(&status, &problem, device->DevInst, 0) == CR_SUCCESS) {
        found.state_known = true;
        found.started = (status & DN_STARTED) != 0;
        found.problem = (status & DN_HAS_PROBLEM) != 0 ? problem : 0;
    }
    return found;
}

} // namespace

windows_pci_listing list_windows_pci_devices() {
    windows_pci_listing listing;
    setupapi_functions functions;
    listing.failure = load_setupapi(&functions);
    if (!listing.failure.empty()) {
        return listing;
    }
    HDEVINFO set = functions.class_devs(nullptr, "PCI", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        listing.failure =
            "SetupDiGetClassDevs failed (error " + std::to_string(GetLastError()) + ")";
        return listing;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; functions.enum_info(set, index, &device) != FALSE; ++index) {
        const std::vector<std::string> hardware_ids =
            property_strings(functions, set, &device, SPDRP_HARDWAREID);
        if (of_the_bridge_maker(hardware_ids)) {
            listing.devices.push_back(described(functions, set, &device, hardware_ids));
        }
    }
    (void)functions.destroy(set);
    return listing;
}

} // namespace zelk_tool
