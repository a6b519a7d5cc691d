// SPDX-License-Identifier: MIT
// zelk.dll's loader hook: the four notifications of the Windows loader go to the library's own
// handler unchanged (process attach discovers the boards, process detach closes them). The
// tick counter needs no code here: the library calls kernel32's GetTickCount directly.
#include "registry/loader_notification.h"

#include <windows.h>

// The handler's reason codes are the loader's own; a mismatch would break the library silently.
static_assert(DLL_PROCESS_DETACH == LOADER_PROCESS_DETACH, "process detach code");
static_assert(DLL_PROCESS_ATTACH == LOADER_PROCESS_ATTACH, "process attach code");
static_assert(DLL_THREAD_ATTACH == LOADER_THREAD_ATTACH, "thread attach code");
static_assert(DLL_THREAD_DETACH == LOADER_THREAD_DETACH, "thread detach code");

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
    return handle_loader_notification(reason) != 0 ? TRUE : FALSE;
}
