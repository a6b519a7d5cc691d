// SPDX-License-Identifier: MIT
#include "environment_bus.h"

#include "attached_bus.h"

namespace zelk_sim {

namespace {

simulated_bus *served = nullptr;

} // namespace

simulated_bus &environment_bus() {
    if (served == nullptr) {
        served = new simulated_bus;
        build_bus_from_environment(*served);
        attach_bus(served);
    }
    return *served;
}

namespace {

// The environment is read when the simulator is loaded, not at its first call, so a bad value
// is reported even by a program that never reaches the bus.
const bool built_at_load = (environment_bus(), true);

// The bus goes with the simulator, from its finalizer rather than a static destructor: static
// destructors run at exit before the finalizers of the libraries loaded, and libzelk.so's
// finalizer still closes its boards through the bus. The loader runs this finalizer after
// libzelk.so's (a library's finalizer runs after those of the libraries that need it).
__attribute__((destructor)) void free_the_bus() {
    if (served == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::recursive_mutex> held(served->mutex);
        attach_bus(nullptr);
    }
    delete served;
    served = nullptr;
}

} // namespace

} // namespace zelk_sim
