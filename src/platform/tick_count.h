/* SPDX-License-Identifier: MIT */
/*
 * The system's millisecond tick counter, unsigned 32 bits, wrapping after about 49.7 days; all
 * arithmetic on it is modulo 2^32. On Windows it is kernel32's GetTickCount. Elsewhere the
 * platform layer (src/platform/posix) or a test defines it.
 */
#ifndef ZELK_TICK_COUNT_H
#define ZELK_TICK_COUNT_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
uint32_t GetTickCount(void);
#ifdef __cplusplus
}
#endif
#endif

#endif /* ZELK_TICK_COUNT_H */
