/* SPDX-License-Identifier: MIT */
// The automatic cycle's wait, the one fact that the core, the tool's watch and the Python
// package's acquisition all time themselves by: a channel that has not become ready is left
// alone while its last start lies at most READY_WAIT_MS back on the millisecond tick count, and
// started again from RESTART_AFTER_MS on. Configuration stamps a channel's start RESTART_AFTER_MS
// in the past, so that its first automatic step starts it at once. Python holds a copy of the
// figure, checked against this header by its tests.
#ifndef ZELK_CHANNEL_READY_WAIT_H
#define ZELK_CHANNEL_READY_WAIT_H

#include <cstdint>

constexpr uint32_t READY_WAIT_MS = 20;
constexpr uint32_t RESTART_AFTER_MS = READY_WAIT_MS + 1;

#endif
