/* SPDX-License-Identifier: MIT */
/*
 * Lists the boards zelk finds, then counts one channel with the automatic cycle and prints the
 * first few counts it delivers.
 *
 *   list_and_count [BOARD [CHANNEL]]     (both default to 0)
 *
 * Exit status: 0 when the counts arrived, 1 when there is no such board or channel or no count
 * came within about two seconds.
 *
 * zelk is called from one thread at a time: a program with several threads guards its zelk calls
 * with one mutex. Breaking the rule does not crash, but gives wrong counts (threads restart each
 * other's gates).
 */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 199309L /* nanosleep under a strict -std=c99 */
#endif

#include <zelk.h>

#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
static void pause_a_millisecond(void) {
    Sleep(1);
}
#else
#include <time.h>
static void pause_a_millisecond(void) {
    const struct timespec millisecond = {0, 1000000L};
    nanosleep(&millisecond, NULL);
}
#endif

enum { COUNTS_WANTED = 3, PAUSES_ALLOWED = 2000 };

/* Mode 1 with parameter 1 and value 1.0: the shortest measurement of the plain counting mode. */
enum { MODE = 1, MODE_PARAM = 1 };

static int32_t index_argument(int argc, char **argv, int position) {
    return argc > position ? (int32_t)strtol(argv[position], NULL, 10) : 0;
}

int main(int argc, char **argv) {
    const int32_t board = index_argument(argc, argv, 1);
    const int32_t channel = index_argument(argc, argv, 2);

    const int32_t boards = zelk_available_boards();
    printf("%d board%s found\n", (int)boards, boards == 1 ? "" : "s");
    for (int32_t listed = 0; listed < boards; ++listed) {
        printf("  board %d: channels 0 to %d\n", (int)listed, ZELK_CHANNELS_PER_BOARD - 1);
    }

    if (zelk_configure_channel(board, channel, MODE, MODE_PARAM, 1.0f, 0.0f, 0.0f) != 1) {
        fprintf(stderr, "board %d channel %d cannot be configured (%d board%s found)\n", (int)board,
                (int)channel, (int)boards, boards == 1 ? "" : "s");
        return 1;
    }

    int delivered = 0;
    for (int pauses = 0; delivered < COUNTS_WANTED && pauses < PAUSES_ALLOWED; ++pauses) {
        int32_t count = -1; /* a delivered count is never negative */
        zelk_auto_count_channel(board, channel, &count);
        if (count >= 0) {
            ++delivered;
            printf("board %d channel %d: count %d\n", (int)board, (int)channel, (int)count);
        } else {
            pause_a_millisecond();
        }
    }
    if (delivered < COUNTS_WANTED) {
        fprintf(stderr, "board %d channel %d delivered %d of %d counts in time\n", (int)board,
                (int)channel, delivered, COUNTS_WANTED);
        return 1;
    }
    return 0;
}
