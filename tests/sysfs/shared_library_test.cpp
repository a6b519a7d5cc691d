// SPDX-License-Identifier: MIT
// libzelk.so built against the sysfs backend, as an application meets it: loaded with dlopen
// over a tree with two boards, which it opens at load; its functions found by name reach the
// boards' resource2 files; unloading closes them.
#include "zelk.h"

#include "pci_tree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The files under `folder` that this process holds open.
std::vector<std::string> open_files_under(const std::string &folder) {
    std::vector<std::string> files;
    DIR *descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        ADD_FAILURE() << "no /proc/self/fd";
        return files;
    }
    for (const dirent *entry = readdir(descriptors); entry != nullptr;
         entry = readdir(descriptors)) {
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target).rfind(folder + "/", 0) == 0) {
            files.emplace_back(target, static_cast<size_t>(length));
        }
    }
    closedir(descriptors);
    return files;
}

template <typename Function>
void look_up(void *library, const char *name, Function &function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    ASSERT_NE(function, nullptr) << name << ": " << dlerror();
}

TEST(shared_library_over_sysfs, opens_the_boards_at_load_and_closes_them_at_unload) {
    pci_tree tree;
    tree_device chipset = counter_board("0000:00:00.0", 0x1000);
    chipset.vendor_id = 0x8086;
    tree.add(chipset);
    tree.add(counter_board("0000:03:00.0", 0xE000));
    tree.add(counter_board("0000:04:00.0", 0xD000));

    void *library = dlopen(ZELK_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(open_files_under(tree.root()).size(), 2U) << "both resource2 files, at load";
    // The backend is not inside libzelk.so.1: the operations come from the libPlxApi.so.1 it
    // needs, which the build tree's RUNPATH makes the sysfs provider.
    Dl_info provider{};
    ASSERT_NE(dladdr(dlsym(library, "PlxPciDeviceOpen"), &provider), 0) << dlerror();
    // The build tree's run path ends in "/.", which the loader keeps in the name.
    const std::string provider_file =
        std::filesystem::path(provider.dli_fname).lexically_normal().string();
    EXPECT_NE(provider_file.find("sysfs/libPlxApi.so.1"), std::string::npos) << provider_file;

    decltype(&zelk_configure_channel) configure_channel = nullptr;
    decltype(&zelk_start) start = nullptr;
    decltype(&zelk_get_count) get_count = nullptr;
    decltype(&zelk_available_boards) available_boards = nullptr;
    look_up(library, "zelk_configure_channel", configure_channel);
    look_up(library, "zelk_start", start);
    look_up(library, "zelk_get_count", get_count);
    look_up(library, "zelk_available_boards", available_boards);

    ASSERT_EQ(configure_channel(1, 0, 1, 9, 10.0F, 0.0F, 0.0F), 1);
    ASSERT_EQ(start(1, 0, -1), 1);
    EXPECT_EQ(tree.window("0000:03:00.0")[3], 9) << "board 1 is the lower address";
    tree.set_window_byte("0000:03:00.0", 3, 0x80);
    tree.set_window_byte("0000:03:00.0", 2, 0x12);
    EXPECT_EQ(get_count(1, 0), 0x120000);

    EXPECT_EQ(available_boards(), 2);
    EXPECT_EQ(open_files_under(tree.root()).size(), 2U) << "a rediscovery closes before it opens";

    ASSERT_EQ(dlclose(library), 0) << dlerror();
    EXPECT_TRUE(open_files_under(tree.root()).empty());
}

} // namespace
