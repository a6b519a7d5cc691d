// SPDX-License-Identifier: MIT
#include "sysfs/pci_config.h"

#include "sysfs/sysfs_files.h"

sysfs_problem read_config_register(const char *root, const char *device, uint32_t offset,
                                   uint32_t *value) {
    char path[SYSFS_PATH_SIZE];
    sysfs_problem problem =
        device_file_path(root, device, "config", sysfs_file_config, path, sizeof path);
    if (is_problem(problem)) {
        return problem;
    }
    unsigned char bytes[4] = {};
    problem = read_file_at(path, sysfs_file_config, offset, bytes, sizeof bytes);
    if (is_problem(problem)) {
        return problem;
    }
    *value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8U |
             static_cast<uint32_t>(bytes[2]) << 16U | static_cast<uint32_t>(bytes[3]) << 24U;
    return SYSFS_NO_PROBLEM;
}
