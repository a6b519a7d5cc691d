// Loads and unloads libzelk.so, and with it the simulator it needs, many times over, as a
// plug-in host does: run under valgrind, any memory either library keeps past its unload is a
// definite leak.
#include <dlfcn.h>

#include <cstdio>

int main() {
    constexpr int CYCLES = 50;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        void *library = dlopen(ZELK_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "cycle %d: %s\n", cycle, dlerror());
            return 1;
        }
        using boards_function = int (*)();
        const auto available_boards =
            reinterpret_cast<boards_function>(dlsym(library, "zelk_available_boards"));
        if (available_boards == nullptr || available_boards() != 2) {
            std::fprintf(stderr, "cycle %d: the default bus's two boards were not found\n", cycle);
            return 1;
        }
        (void)dlclose(library);
    }
    std::printf("%d load and unload cycles\n", CYCLES);
    return 0;
}
