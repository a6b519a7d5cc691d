// SPDX-License-Identifier: MIT
#include "channel/channel_lookup.h"
#include "channel/channel_rules.h"
#include "channel/ready_wait.h"
#include "platform/tick_count.h"

extern "C" int32_t ZELK_CALL zelk_configure_channel(int32_t board, int32_t channel, int32_t mode,
                                                    int32_t mode_param, float mode_value,
                                                    float extra_value_1, float extra_value_2) {
    channel_record *record = addressed_channel(board, channel);
    if (record == nullptr || check_configuration(mode, mode_param, mode_value, extra_value_1,
                                                 extra_value_2) != configuration_accepted) {
        return 0;
    }
    record->mode_param = mode_param;
    record->mode = mode;
    record->mode_value = mode_value;
    record->extra_value_1 = extra_value_1;
    record->extra_value_2 = extra_value_2;
    record->started_at = static_cast<uint32_t>(GetTickCount()) - RESTART_AFTER_MS;
    return 1;
}
