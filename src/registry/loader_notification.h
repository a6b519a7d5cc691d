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
// In the child of a fork without exec, whose copy of the table names the parent's handles. No
// Windows loader notification has this number (theirs are 0 to 4); the POSIX layer sends it.
constexpr uint32_t LOADER_FORKED_CHILD = 0x100;

// Process attach discovers the boards, process detach closes them, thread notifications do
// nothing. A forked child's table is emptied without a close: the boards stay the parent's, and
// the child starts as if it had found none. Always answers 1: loading never fails on account of
// the boards.
extern "C" int32_t handle_loader_notification(uint32_t reason);

#endif
