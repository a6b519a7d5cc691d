/* SPDX-License-Identifier: MIT */
// The six bridge SDK operations and GetTickCount, answered by a model bus, so that the library
// itself (zelk_core) runs on the same kind of bus as the reference model.
#ifndef ZELK_TESTS_MODEL_BUS_SDK_H
#define ZELK_TESTS_MODEL_BUS_SDK_H

#include "model_bus.h"

namespace model {

// The bus that the SDK operations and the tick counter answer from; null makes every SDK
// operation fail and the clock read 0.
void install_bus(bus *installed);

// A tick read from the installed bus (0 without one): what the library's GetTickCount answers.
uint32_t installed_bus_ticks();

} // namespace model

#endif
