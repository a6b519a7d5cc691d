// The tick counter the tests set: each read is recorded among the SDK calls, so a trace shows
// exactly when the library looked at the clock.
#include "fake_sdk.h"

#include "platform/tick_count.h"

extern "C" uint32_t GetTickCount(void) {
    fake::bus().calls.push_back({fake::call_kind::tick, {}});
    const uint32_t now = fake::bus().ticks;
    fake::bus().ticks += fake::bus().tick_step;
    return now;
}
