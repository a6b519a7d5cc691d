/* SPDX-License-Identifier: MIT */
/*
 * The six operations of the PCI 9050 bridge maker's user-mode SDK that zelk calls, and the
 * constants it passes. One library provides them, found when a program loads zelk
 * (libPlxApi.so.1, PlxApi.dll): the simulated bus (providers/simulator), the Linux sysfs backend
 * (providers/sysfs), or an installed vendor SDK.
 * Usable from C and C++.
 */
#ifndef ZELK_BRIDGE_SDK_H
#define ZELK_BRIDGE_SDK_H

#include <stdint.h>

/*
 * BRIDGE_SDK_CALL is the calling convention of the six operations, and the single place to match
 * an installed vendor SDK: only 32-bit Windows has a choice (the default cdecl, or __stdcall),
 * and the import library through which zelk.dll reaches PlxApi.dll (src/sdk/plxapi/PlxApi.def)
 * carries the link names of both, so changing this macro is all it takes. The project's own
 * providers use the platform's default, so their exports carry plain, undecorated names.
 */
#ifndef BRIDGE_SDK_CALL
#define BRIDGE_SDK_CALL
#endif

/* BRIDGE_SDK_API: a provider's own build defines BRIDGE_SDK_BUILD so that a shared provider
 * built with hidden visibility exports the six operations. On Windows a provider's exports come
 * from its .def file, and callers reach them through an import library without dllimport. */
#ifndef BRIDGE_SDK_API
#if defined(BRIDGE_SDK_BUILD) && defined(__GNUC__) && !defined(_WIN32)
#define BRIDGE_SDK_API __attribute__((visibility("default")))
#else
#define BRIDGE_SDK_API
#endif
#endif

#define SDK_SUCCESS 512u         /* the only status the library treats as success */
#define SDK_COUNT_REQUEST 80001u /* request value asking PlxPciDeviceFind for the match count */
#define SDK_ACCESS_8BIT 0u       /* access size of a one-byte port access */
#define SDK_ANY 0xFFFFFFFFu      /* location field that matches any value */

typedef uint32_t sdk_status;
typedef uintptr_t sdk_handle; /* opaque, pointer-sized: 32 bits on x86, 64 on x64 */

typedef struct device_location {
    uint32_t device_id;
    uint32_t vendor_id;
    uint32_t bus_number;
    uint32_t slot_number;
    char serial_number[16]; /* zero-terminated; "" matches any device */
} device_location;

/* A vendor SDK may know a larger location record than this one. Every record the library hands
 * the SDK lies at the start of a zero-filled area of this many bytes, so an SDK that writes a
 * larger record writes into the library's spare room, never past it. */
#define SDK_LOCATION_AREA_SIZE 256u

#ifdef __cplusplus
extern "C" {
#endif

/* With *request == SDK_COUNT_REQUEST: on success *request holds the number of devices matching
 * *location. With *request == n: on success *location names the n-th matching device (bus and
 * slot filled in, usable for PlxPciDeviceOpen) and *request is left unchanged. */
BRIDGE_SDK_API sdk_status BRIDGE_SDK_CALL PlxPciDeviceFind(device_location *location,
                                                           uint32_t *request);

/* Returns the configuration register at `offset`; it counts only when *status is SDK_SUCCESS. */
BRIDGE_SDK_API uint32_t BRIDGE_SDK_CALL PlxPciConfigRegisterRead(uint32_t bus_number,
                                                                 uint32_t slot_number,
                                                                 uint32_t offset,
                                                                 sdk_status *status);

/* Opens the device a per-index search named; on success *handle serves for port access. */
BRIDGE_SDK_API sdk_status BRIDGE_SDK_CALL PlxPciDeviceOpen(device_location *location,
                                                           sdk_handle *handle);

BRIDGE_SDK_API sdk_status BRIDGE_SDK_CALL PlxPciDeviceClose(sdk_handle handle);

/* On success the low 8 bits of *value hold the byte read from `port`. */
BRIDGE_SDK_API sdk_status BRIDGE_SDK_CALL PlxIoPortRead(sdk_handle handle, uint32_t port,
                                                        uint32_t access_size, uint32_t *value);

/* Writes the low 8 bits of *value to `port`. */
BRIDGE_SDK_API sdk_status BRIDGE_SDK_CALL PlxIoPortWrite(sdk_handle handle, uint32_t port,
                                                         uint32_t access_size, uint32_t *value);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_BRIDGE_SDK_H */
