/* SPDX-License-Identifier: MIT */
// What the library does when the operating system's loader maps it into a process or removes
// it. The platform layer's loader hook (DllMain, or an ELF constructor and destructor) only
// forwards here.
#ifndef ZELK_REGISTRY_LOADER_NOTIFICATION_H
#define ZELK_REGISTRY_LOADER_NOTIFICATION_H

#include <cstdint>

constexpr uint32_t LOADER_PROCESS_DETACH = 0;
constexpr uint32_t LOADER_PROCESS_ATTACH = 1;
constexpr uint32_t LOADER_THREAD_ATTACH = 2;
constexpr uint32_t LOADER_THREAD_DETACH = 3;

// Process attach discovers the boards, process detach closes them, thread notifications do
// nothing. Always answers 1: loading never fails on account of the boards.
extern "C" int32_t handle_loader_notification(uint32_t reason);

#endif
