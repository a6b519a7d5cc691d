/* SPDX-License-Identifier: MIT */
// A fault as it waits on the bus: the status the operation it fails answers, and which of the
// calls it covers it fails. The simulator's own faults fail every call with
// ZELK_SIM_STATUS_INJECTED_FAULT; a bus may be given faults that pass over some calls or answer
// another status (the test bed, tests/testbed, numbers the calls a fault fails).
#ifndef ZELK_SIM_INJECTED_FAILURE_H
#define ZELK_SIM_INJECTED_FAILURE_H

#include "sdk/bridge_sdk.h"
#include "sim_control.h"

#include <functional>
#include <optional>

namespace zelk_sim {

struct injected_failure {
    sdk_status status = ZELK_SIM_STATUS_INJECTED_FAULT;
    // Counts one call the fault covers and answers whether the fault makes it fail; empty: every
    // call fails. Each copy of a fault counts its calls on its own, so a fault stated for every
    // register counts each register's calls apart.
    std::function<bool()> selects_call;
};

// The status the call fails with when a fault is there and selects it. Inline: every port access
// asks twice, and an answer returned through memory stalls the store that fills it.
inline std::optional<sdk_status> fails_now(injected_failure &fault) {
    if (fault.selects_call && !fault.selects_call()) {
        return std::nullopt;
    }
    return fault.status;
}

inline std::optional<sdk_status> fails_now(std::optional<injected_failure> &fault) {
    return fault ? fails_now(*fault) : std::nullopt;
}

} // namespace zelk_sim

#endif
