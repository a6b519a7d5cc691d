/* SPDX-License-Identifier: MIT */
// The counter boards on the bus that the library's discovery did not take: a walk of the bridges
// through the same bridge SDK provider, as discovery walks them, that names every counter board
// missing from the library's table and tries to open it, to say why (another program holds it,
// the open fails, the table is full). zelk boards lists them, so that a board left out is never
// left out without a word. Pure but for the operations it is handed.
#ifndef ZELK_TOOLS_UNOPENED_BOARDS_H
#define ZELK_TOOLS_UNOPENED_BOARDS_H

#include "sdk/bridge_sdk.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelk_tool {

using find_operation = sdk_status(BRIDGE_SDK_CALL *)(device_location *, uint32_t *);
using config_read_operation = uint32_t(BRIDGE_SDK_CALL *)(uint32_t, uint32_t, uint32_t,
                                                          sdk_status *);
using open_operation = sdk_status(BRIDGE_SDK_CALL *)(device_location *, sdk_handle *);
using close_operation = sdk_status(BRIDGE_SDK_CALL *)(sdk_handle);

// The SDK operations of the provider that answers the library, and what the provider tells of a
// failed open ("busy: held by process 4242 (counter-app)"); a walk needs all four operations.
struct bus_walk {
    find_operation find = nullptr;
    config_read_operation read_config = nullptr;
    open_operation open = nullptr;
    close_operation close = nullptr;
    std::function<std::string(uint32_t status, uint32_t bus_number, uint32_t slot_number)>
        failed_open;
};

// Where a board of the library's table sits (zelk_board_location).
struct opened_board {
    uint32_t bus_number = 0;
    uint32_t slot_number = 0;
};

struct unopened_board {
    uint32_t bus_number = 0;
    uint32_t slot_number = 0;
    uint32_t io_base = 0;
    std::string why;
};

// The counter boards the walk finds that are not among `opened`, in the order discovery visits
// them (highest SDK index first). `table_full`: the library holds as many boards as it keeps.
std::vector<unopened_board> find_unopened_boards(const bus_walk &walk,
                                                 const std::vector<opened_board> &opened,
                                                 bool table_full);

} // namespace zelk_tool

#endif
