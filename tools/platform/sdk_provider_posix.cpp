// SPDX-License-Identifier: MIT
#include "platform/sdk_provider.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace zelk_tool {

namespace {

// The provider libzelk.so.1 needs, by the name it needs it: the loader keeps one library of
// that name, so asking for it again gives the one libzelk.so.1 is bound to.
constexpr const char *PROVIDER_SONAME = "libPlxApi.so.1";

// A function that only the simulator exports, and one that only the Linux PCI-file provider
// exports.
constexpr const char *SIMULATOR_SYMBOL = "zelk_sim_board_count";
constexpr const char *PCI_FILES_SYMBOL = "zelk_sysfs_root";

// A library that libzelk.so.1 links under another name (a build whose ZELK_SDK names a vendor
// SDK's file) is the one that defines the SDK's search for the process, the tool defining none.
void *provider_by_its_search() {
    Dl_info info{};
    void *search = dlsym(RTLD_DEFAULT, "PlxPciDeviceFind");
    if (search == nullptr || dladdr(search, &info) == 0 || info.dli_fname == nullptr) {
        return nullptr;
    }
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

// Looked up once and kept for the life of the process; null when no provider is loaded.
void *loaded_provider() {
    static void *const provider = [] {
        void *by_name = dlopen(PROVIDER_SONAME, RTLD_LAZY | RTLD_NOLOAD);
        return by_name != nullptr ? by_name : provider_by_its_search();
    }();
    return provider;
}

// A path without its "." components, which name no folder: the build tree's run path ends in
// "/." (room for the install's), and the loader keeps it in the names it found libraries under.
// ".." is kept, since only the file system knows what it leads to past a symbolic link.
std::string without_dot_components(const std::filesystem::path &path) {
    std::filesystem::path kept;
    for (const std::filesystem::path &part : path) {
        if (part != ".") {
            kept /= part;
        }
    }
    return kept.string();
}

// The loader keeps the path it found a library under, which is relative when a search folder
// was (LD_LIBRARY_PATH=lib): made whole from the current folder, as the loader found it.
std::string full_path(const char *path) {
    if (path[0] == '/') {
        return without_dot_components(path);
    }
    char folder[PATH_MAX];
    return without_dot_components(
        getcwd(folder, sizeof folder) == nullptr ? path : std::string(folder) + "/" + path);
}

std::string bitness_of(const void *elf_header) {
    const auto *identification = static_cast<const unsigned char *>(elf_header);
    if (identification[EI_CLASS] == ELFCLASS32) {
        return "32-bit";
    }
    return identification[EI_CLASS] == ELFCLASS64 ? "64-bit" : "";
}

} // namespace

void *sdk_provider_function(const char *name) {
    void *provider = loaded_provider();
    return provider == nullptr ? nullptr : dlsym(provider, name);
}

sdk_provider find_sdk_provider() {
    sdk_provider found;
    if (sdk_provider_function(SIMULATOR_SYMBOL) != nullptr) {
        found.kind = provider_kind::simulator;
    } else if (sdk_provider_function(PCI_FILES_SYMBOL) != nullptr) {
        found.kind = provider_kind::linux_pci_files;
    }
    link_map *map = nullptr;
    Dl_info info{};
    // The file and the base of the provider, from an address inside it: its dynamic section.
    if (loaded_provider() != nullptr && dlinfo(loaded_provider(), RTLD_DI_LINKMAP, &map) == 0 &&
        map != nullptr && dladdr(map->l_ld, &info) != 0 && info.dli_fname != nullptr) {
        found.library = full_path(info.dli_fname);
        found.bitness = info.dli_fbase != nullptr ? bitness_of(info.dli_fbase) : "";
    }
    return found;
}

} // namespace zelk_tool
