/* SPDX-License-Identifier: MIT */
// What the platform layer's loader hook does as libzelk.so enters a process and leaves it:
// the core's process attach (a discovery), then its process detach (the boards closed). The
// benchmarks' copy of the library exports it, since the core's loader handler stays hidden
// inside the shared object, as it does in libzelk.so.
#ifndef ZELK_BENCH_LIBRARY_LOADER_H
#define ZELK_BENCH_LIBRARY_LOADER_H

extern "C" void zelk_bench_load_and_unload();

#endif
