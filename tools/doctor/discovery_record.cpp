// SPDX-License-Identifier: MIT
#include "doctor/discovery_record.h"

namespace zelk_tool {

namespace {

bool names(const discovery_visit &visit, const recorded_location &location) {
    return visit.found && visit.device.bus_number == location.bus_number &&
           visit.device.slot_number == location.slot_number;
}

discovery_visit visit_of(const sdk_call &search) {
    discovery_visit visit;
    visit.index = search.request;
    visit.status = search.status;
    visit.missing = search.missing;
    visit.found = search.succeeded;
    visit.device = search.found;
    visit.handed_back = search.answer;
    return visit;
}

// A read or open belongs to the last search when it concerns the device that search named;
// anything else (a port access, a close) tells nothing of the walk.
void add_step(discovery_record &record, const sdk_call &call) {
    if (record.visits.empty() || !names(record.visits.back(), call.location)) {
        return;
    }
    discovery_visit &visit = record.visits.back();
    if (call.operation == sdk_operation::read_config) {
        visit.reads.push_back({call.offset, call.value, call.status, call.succeeded, call.missing});
    } else if (call.operation == sdk_operation::open) {
        visit.open_tried = true;
        visit.open_status = call.status;
        visit.open_missing = call.missing;
        visit.opened = call.succeeded;
    }
}

} // namespace

discovery_record read_discovery(const std::vector<sdk_call> &calls) {
    discovery_record record;
    for (const sdk_call &call : calls) {
        if (call.operation == sdk_operation::find && call.count_request) {
            record = discovery_record{};
            record.counted = true;
            record.count_status = call.status;
            record.count_missing = call.missing;
            record.count_succeeded = call.succeeded;
            record.searched = call.location;
            record.devices = call.succeeded ? call.answer : 0;
        } else if (!record.counted) {
            continue; // the closes of the boards an earlier discovery opened
        } else if (call.operation == sdk_operation::find) {
            record.visits.push_back(visit_of(call));
        } else {
            add_step(record, call);
        }
    }
    return record;
}

} // namespace zelk_tool
