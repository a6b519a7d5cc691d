/* SPDX-License-Identifier: MIT */
/*
 * A program that closes standard input, output and error before it loads libzelk (argv[1]), as
 * a daemon may, and then prints as if nothing had happened. Its exit status is the number of
 * boards the library found, or 100 and up when it could not ask.
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef int32_t (*available_boards_function)(void);

int main(int argc, char **argv) {
    if (argc != 2) {
        return 100;
    }
    (void)close(STDIN_FILENO);
    (void)close(STDOUT_FILENO);
    (void)close(STDERR_FILENO);
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        return 101;
    }
    void *symbol = dlsym(library, "zelk_available_boards");
    if (symbol == NULL) {
        return 102;
    }
    available_boards_function available_boards = NULL;
    memcpy(&available_boards, &symbol, sizeof available_boards);
    const int32_t boards = available_boards();
    printf("%d boards\n", (int)boards);
    fprintf(stderr, "zelk found %d boards\n", (int)boards);
    (void)fflush(NULL);
    return (int)boards;
}
