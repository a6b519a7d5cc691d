/* SPDX-License-Identifier: MIT */
/*
 * A C program as Visual Studio builds it against the Windows zip: zelk.h under MSVC's compiler
 * semantics, linked against lib\zelk.lib by an MSVC-style linker, run with zelk.dll and the
 * simulator's PlxApi.dll copied beside it. It needs no C runtime: it writes through kernel32,
 * whose few functions it declares itself, and starts at program_start (the linker's /entry).
 *
 * It prints the library's version and the header's, the number of boards, and one count of
 * board 0, channel 0 (mode 1, parameter 10: a 10 ms gate), and exits with 0 only when the two
 * versions agree, a board was found and the count is above 0.
 */
#include "zelk.h"

/* kernel32, as Windows documents these functions. */
typedef void *program_handle;
__declspec(dllimport) program_handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(program_handle file, const void *bytes,
                                              unsigned long size, unsigned long *written,
                                              void *overlapped);
__declspec(dllimport) unsigned long __stdcall GetTickCount(void);
__declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

#define STANDARD_OUTPUT ((unsigned long)-11)
/* How long the program waits for the gate of 10 ms to end before it gives up. */
#define READY_WAIT_MS 5000UL

/* MSVC's compiler marks a program that uses floating point by a reference to _fltused, which
 * the C runtime would define. */
int _fltused = 0;

static void write_text(const char *text) {
    unsigned long length = 0;
    unsigned long written = 0;
    while (text[length] != '\0') {
        ++length;
    }
    WriteFile(GetStdHandle(STANDARD_OUTPUT), text, length, &written, 0);
}

static void write_number(int32_t number) {
    char digits[12];
    int next = (int)sizeof digits - 1;
    /* Counted down as a negative number, which holds INT32_MIN too. */
    int32_t rest = number < 0 ? number : -number;
    digits[next] = '\0';
    do {
        digits[--next] = (char)('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (number < 0) {
        digits[--next] = '-';
    }
    write_text(&digits[next]);
}

/* Waits until the channel is ready, or READY_WAIT_MS have passed; answers whether it is. */
static int wait_until_ready(int32_t board, int32_t channel) {
    const unsigned long started = GetTickCount();
    while (zelk_isready(board, channel) != 1) {
        if (GetTickCount() - started > READY_WAIT_MS) {
            return 0;
        }
        Sleep(1);
    }
    return 1;
}

static unsigned int run(void) {
    const int32_t version = zelk_version();
    int32_t boards = 0;
    int32_t count = -1;

    write_text("zelk_version() ");
    write_number(version);
    write_text(", ZELK_VERSION ");
    write_number(ZELK_VERSION);
    write_text("\n");
    if (version != ZELK_VERSION) {
        write_text("FAILED: zelk.dll is not the version of zelk.h\n");
        return 1;
    }

    boards = zelk_available_boards();
    write_number(boards);
    write_text(" boards\n");
    if (boards < 1) {
        write_text("FAILED: no board found\n");
        return 1;
    }

    if (zelk_configure_channel(0, 0, 1, 10, 1.0F, 0.0F, 0.0F) != 1 || zelk_start(0, 0, -1) != 1) {
        write_text("FAILED: board 0, channel 0 refused its configuration or its start\n");
        return 1;
    }
    if (!wait_until_ready(0, 0)) {
        write_text("FAILED: board 0, channel 0 was not ready in time\n");
        return 1;
    }
    count = zelk_get_count(0, 0);
    write_text("board 0 channel 0: count ");
    write_number(count);
    write_text("\n");
    if (count <= 0) {
        write_text("FAILED: no count\n");
        return 1;
    }
    return 0;
}

void program_start(void) {
    ExitProcess(run());
}
