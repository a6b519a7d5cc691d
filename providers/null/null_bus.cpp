// SPDX-License-Identifier: MIT
#include "null/null_bus.h"

namespace {

uint32_t listed_devices = 0;
uint8_t status = null_bus::NOT_READY;
uint8_t count_byte = null_bus::STILL_COUNT_BYTE;
bool count_moving = false;
uint32_t opens[null_bus::MAX_DEVICES] = {};
uint64_t call_count = 0;

} // namespace

namespace null_bus {

void reset() {
    listed_devices = 0;
    status = NOT_READY;
    count_byte = STILL_COUNT_BYTE;
    count_moving = false;
    for (uint32_t &device_opens : opens) {
        device_opens = 0;
    }
    call_count = 0;
}

void set_devices(uint32_t count) {
    listed_devices = count < MAX_DEVICES ? count : MAX_DEVICES;
}

void set_status_byte(uint8_t byte) {
    status = byte;
}

void set_count_moving(bool moving) {
    count_moving = moving;
}

uint64_t calls() {
    return call_count;
}

uint32_t devices() {
    return listed_devices;
}

uint8_t status_byte() {
    return status;
}

uint8_t read_count_byte() {
    if (count_moving) {
        ++count_byte;
    }
    return count_byte;
}

bool open_device(uint32_t device) {
    if (device >= listed_devices) {
        return false;
    }
    ++opens[device];
    return true;
}

bool close_device(uint32_t device) {
    if (device >= MAX_DEVICES || opens[device] == 0) {
        return false;
    }
    --opens[device];
    return true;
}

bool device_open(uint32_t device) {
    return device < listed_devices && opens[device] != 0;
}

void count_call() {
    ++call_count;
}

} // namespace null_bus
