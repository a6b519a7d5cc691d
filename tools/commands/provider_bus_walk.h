/* SPDX-License-Identifier: MIT */
// The walk of the bus (unopened_boards.h) through the provider that answers the library, with
// that provider's words for a failed open: the Linux PCI-file provider names the process that
// holds a busy board, the simulator tells a busy board by its status, a vendor SDK's status is
// shown as it is.
#ifndef ZELK_TOOLS_PROVIDER_BUS_WALK_H
#define ZELK_TOOLS_PROVIDER_BUS_WALK_H

#include "commands/unopened_boards.h"
#include "platform/sdk_provider.h"

namespace zelk_tool {

bus_walk walk_through_provider(provider_kind kind);

} // namespace zelk_tool

#endif
