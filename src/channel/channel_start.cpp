// SPDX-License-Identifier: MIT
#include "channel/channel_lookup.h"
#include "channel/channel_rules.h"
#include "channel/register_access.h"
#include "platform/tick_count.h"

extern "C" int32_t ZELK_CALL zelk_start(int32_t board, int32_t channel, int32_t mode_param) {
    channel_record *record = configured_channel(board, channel);
    if (record == nullptr) {
        return 0;
    }
    if (mode_param != KEEP_STORED_PARAM && mode_param_valid(record->mode, mode_param) != 0) {
        record->mode_param = mode_param;
    }
    write_channel_register(board, channel, STATUS_CONTROL_OFFSET,
                           control_byte(record->mode, record->mode_param));
    record->started_at = static_cast<uint32_t>(GetTickCount());
    return 1;
}
