#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares zelk's own cost with a hand-written loop making the same SDK calls.

Prints, per operation: the SDK calls it makes; the library's time, the by-hand time and their
ratio (Google Benchmark, fastest of ten repetitions); the instructions per call of each and
their ratio (callgrind), counting everything the call executes but the null provider's SDK
operations and the clock, which it calls; and the library's extra time as a share of the bus
time its SDK calls would take at about 1 us each. Then the simulator's port accesses per
second, when the simulator benchmark is built.

Instruction counts do not vary from run to run, so they are held to a bound: the library may
execute at most INSTRUCTION_RATIO_LIMIT times the by-hand instructions of each operation, or
the bound of its own in CHECKS_BOUND. Times are only reported. Fails (exit 1) when an
operation's instruction ratio is above its bound, naming it; when the library allocates from
the heap on any measured path, or libzelk_core.a references an allocator; or when the library
and its by-hand counterpart did not make the same SDK calls and clock reads.

    bench/compare.py [--build DIR] [--quick]

--quick runs every benchmark briefly, so that CI can check that all of it still builds and
runs; its times mean nothing. The instruction counts are the same as in a full run.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

SDK_AND_CLOCK = {
    "PlxPciDeviceFind", "PlxPciConfigRegisterRead", "PlxPciDeviceOpen", "PlxPciDeviceClose",
    "PlxIoPortRead", "PlxIoPortWrite", "GetTickCount",
}

# Entry points of the C and C++ allocators, as callgrind names them (demangled) and as nm lists
# them (mangled).
ALLOCATOR_FUNCTION = re.compile(
    r"^(malloc|calloc|realloc|reallocarray|free|posix_memalign|aligned_alloc|memalign|valloc|"
    r"strdup|strndup|operator new.*|operator delete.*|__cxa_allocate_exception|"
    r"_Znw.*|_Zna.*|_Zdl.*|_Zda.*)$")

AUTOMATIC_STEPS = ["auto_count_channel", "auto_count_channel_waiting",
                   "auto_count_channel_wait_over"]
# The library's instructions over the by-hand code's, per operation: the bound CI holds.
INSTRUCTION_RATIO_LIMIT = 1.3
# Operations of at most two SDK calls whose by-hand code is 13 to 37 instructions: the checks
# the C API documents (board index, channel index, channel configured, finding the record, the
# port-space guard) cost more than 30 % of that on their own. Each is held to the ratio it has
# today, with a hair of room, so that it cannot grow either.
CHECKS_BOUND = {
    "configure_channel": 3.8,
    "start": 3.5,
    "get_status": 2.1,
    "isready": 1.9,
    "auto_count_channel_waiting": 2.6,
    "auto_count_channel_wait_over": 2.45,
}
# Calls of each operation under callgrind: what an operation does once (a first call's setup)
# weighs 1/CALLS in the figure per call.
CALLS = 1000
# What one SDK call costs on a real bus, about a microsecond: the yardstick of the last column,
# the library's extra time as a share of the bus time of its SDK calls.
BUS_ACCESS_NS = 1000.0
STEP_INSTRUCTION_GOAL = 300
SIMULATOR_GOAL = 20e6


def run(command, **kwargs):
    return subprocess.run(command, check=True, text=True, capture_output=True, **kwargs).stdout


def core_allocator_references(build):
    undefined = run(["nm", "--undefined-only", os.path.join(build, "src", "libzelk_core.a")])
    names = {line.split()[-1] for line in undefined.splitlines() if line.strip().startswith("U ")}
    return sorted(name for name in names if ALLOCATOR_FUNCTION.match(name))


def benchmark_times(build, quick):
    """The fastest repetition of every BM_ benchmark, with its per-iteration counters. The
    machine's other work only ever adds time, so the fastest repetition is the least disturbed.
    """
    with tempfile.NamedTemporaryFile(suffix=".json") as output:
        arguments = [os.path.join(build, "bench", "zelk_bench"), "--benchmark_out_format=json",
                     "--benchmark_out=" + output.name]
        if quick:
            arguments += ["--benchmark_min_time=0.001"]
        else:
            arguments += ["--benchmark_min_time=0.1", "--benchmark_repetitions=10",
                          "--benchmark_enable_random_interleaving=true"]
        run(arguments)
        report = json.load(open(output.name))
    fastest = {}
    for entry in report["benchmarks"]:
        if entry.get("run_type", "iteration") != "iteration":
            continue
        assert entry["time_unit"] == "ns", entry
        name = entry["run_name"]
        if name not in fastest or entry["real_time"] < fastest[name]["real_time"]:
            fastest[name] = entry
    return fastest


class Profile:
    """What callgrind counted inside the measured wrapper: the instructions each function
    executed itself, and the instructions of each call of a function, inclusive of everything
    that call ran."""

    def __init__(self):
        self.total = 0
        self.self_cost = {}
        self.call_cost = {}  # (caller, callee) -> inclusive instructions

    def add_self(self, function, cost):
        self.self_cost[function] = self.self_cost.get(function, 0) + cost
        self.total += cost

    def add_call(self, caller, callee, cost):
        self.call_cost[(caller, callee)] = self.call_cost.get((caller, callee), 0) + cost


def parse_callgrind(lines):
    """A Profile from the lines of a callgrind output file (positions: line, events: Ir). The
    file names each function once as "fn=(id) name" and then by "(id)" alone; a cost line
    right after "calls=" is the inclusive cost of that call, every other one is the current
    function's own."""
    profile = Profile()
    names = {}
    function = callee = None
    call_follows = False

    def name_of(value):
        match = re.match(r"^\((\d+)\)(?: (.*))?$", value)
        if not match:
            return value
        if match.group(2) is not None:
            names[match.group(1)] = match.group(2)
        return names[match.group(1)]

    for line in lines:
        line = line.rstrip("\n")
        if line.startswith("fn="):
            function = name_of(line[3:])
        elif line.startswith("cfn="):
            callee = name_of(line[4:])
        elif line.startswith("calls="):
            call_follows = True
        elif line[:1].isdigit() or line[:1] in ("+", "-", "*"):
            cost = int(line.split()[1])
            if call_follows:
                profile.add_call(function, callee, cost)
                call_follows = False
            else:
                profile.add_self(function, cost)
    return profile


def callgrind_profile(build, operation, side, calls):
    """The Profile of `calls` calls of the operation, collected only inside the measured
    wrapper."""
    with tempfile.TemporaryDirectory() as folder:
        output = os.path.join(folder, "callgrind.out")
        run(["valgrind", "-q", "--tool=callgrind", "--callgrind-out-file=" + output,
             "--toggle-collect=measured::%s_%s()" % (side, operation),
             os.path.join(build, "bench", "zelk_bench_instructions"), operation, side,
             str(calls)])
        with open(output) as lines:
            return parse_callgrind(lines)


def own_instructions(profile):
    """The measured code's own instructions: all those collected, less the calling wrapper's
    and less every call into the SDK or the clock, whatever helpers those run. (The SDK and
    the clock do not call each other, so no call is taken away twice.)"""
    wrapper = sum(cost for function, cost in profile.self_cost.items()
                  if function.startswith("measured::"))
    outside = sum(cost for (caller, callee), cost in profile.call_cost.items()
                  if callee in SDK_AND_CLOCK and caller not in SDK_AND_CLOCK)
    return profile.total - wrapper - outside


def instructions_per_call(profile, calls):
    return own_instructions(profile) / calls


def allocators_called(profile):
    return sorted(function for function in profile.self_cost
                  if ALLOCATOR_FUNCTION.match(function))


def instruction_ratio(row):
    by_hand = row["by_hand_instructions"]
    return row["library_instructions"] / by_hand if by_hand > 0 else float("inf")


def instruction_bound(operation):
    return CHECKS_BOUND.get(operation, INSTRUCTION_RATIO_LIMIT)


def instruction_ratios_over(rows, bound=instruction_bound):
    """(operation, ratio) of every compared operation whose library executes more than
    bound(operation) times the by-hand instructions, in table order."""
    return [(row["operation"], instruction_ratio(row)) for row in rows
            if row["compared"] and instruction_ratio(row) > bound(row["operation"])]


def instruction_faults(rows):
    return ["%s: the library executes %.2f times the by-hand instructions, above %.2f"
            % (operation, ratio, instruction_bound(operation))
            for operation, ratio in instruction_ratios_over(rows)]


def measured_operations(build):
    listing = run([os.path.join(build, "bench", "zelk_bench_instructions"), "--list"])
    return [(line.split()[0], line.endswith(" compared")) for line in listing.splitlines()]


def simulator_rates(build, quick):
    """(benchmark, port accesses per second, error) of each simulator benchmark; None when the
    simulator benchmark is not built."""
    program = os.path.join(build, "bench", "zelk_bench_simulator")
    if not os.path.exists(program):
        return None
    arguments = [program, "--benchmark_format=json"]
    arguments += ["--benchmark_min_time=0.001"] if quick else ["--benchmark_min_time=0.5"]
    report = json.loads(run(arguments))
    return [(entry["name"], entry.get("port_accesses_per_second", 0.0),
             entry.get("error_message") if entry.get("error_occurred") else None)
            for entry in report["benchmarks"]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the CMake build folder")
    parser.add_argument("--quick", action="store_true", help="one short run, for CI")
    options = parser.parse_args()
    faults = []
    allocations = []

    referenced = core_allocator_references(options.build)
    if referenced:
        allocations.append("libzelk_core.a references " + ", ".join(referenced))

    times = benchmark_times(options.build, options.quick)
    rows = []
    for operation, compared in measured_operations(options.build):
        row = {"operation": operation, "compared": compared}
        sides = ["library", "by_hand"] if compared else ["library"]
        for side in sides:
            profile = callgrind_profile(options.build, operation, side, CALLS)
            row[side + "_instructions"] = instructions_per_call(profile, CALLS)
            if side == "library" and allocators_called(profile):
                allocations.append("%s allocates: %s" % (
                    operation, ", ".join(allocators_called(profile))))
            if compared:
                row[side] = times["BM_%s_%s" % (side, operation)]
        if compared:
            for counter in ["sdk_calls", "clock_reads"]:
                if row["library"][counter] != row["by_hand"][counter]:
                    faults.append("%s: %s %g by the library, %g by hand" % (
                        operation, counter, row["library"][counter], row["by_hand"][counter]))
        rows.append(row)

    print("%-30s %9s %10s %10s %6s %10s %10s %6s %9s" % (
        "operation", "SDK calls", "library ns", "by hand ns", "ratio", "library Ir", "by hand Ir",
        "ratio", "extra/bus"))
    for row in rows:
        if row["compared"]:
            library, by_hand = row["library"]["real_time"], row["by_hand"]["real_time"]
            sdk_calls = row["library"]["sdk_calls"]
            bus_share = ("%8.2f%%" % (100 * (library - by_hand) / (sdk_calls * BUS_ACCESS_NS))
                         if sdk_calls else "-")
            print("%-30s %9g %10.1f %10.1f %6.2f %10.0f %10.0f %6.2f %9s" % (
                row["operation"], sdk_calls, library, by_hand, library / by_hand,
                row["library_instructions"], row["by_hand_instructions"], instruction_ratio(row),
                bus_share))
    print("library only:")
    for row in rows:
        if not row["compared"]:
            print("%-30s %9s %10s %10s %6s %10.0f" % (
                row["operation"], "", "", "", "", row["library_instructions"]))

    over = instruction_ratios_over(rows)
    print()
    print("instructions, library / by hand <= %.1f (%s: their own bounds): %s" % (
        INSTRUCTION_RATIO_LIMIT, ", ".join("%s %.2f" % item for item in CHECKS_BOUND.items()),
        "met" if not over else "missed by " + ", ".join("%s %.2f" % item for item in over)))
    faults += instruction_faults(rows)
    steps = {row["operation"]: row["library_instructions"] for row in rows
             if row["operation"] in AUTOMATIC_STEPS}
    print("instructions per automatic channel step <= %d: %s (%s)" % (
        STEP_INSTRUCTION_GOAL,
        "met" if max(steps.values()) <= STEP_INSTRUCTION_GOAL else "missed",
        ", ".join("%s %.0f" % item for item in steps.items())))
    print("heap allocations: %s" % (
        "none on any of the %d paths, and libzelk_core.a references no allocator" % len(rows)
        if not allocations else "see below"))
    faults += allocations

    rates = simulator_rates(options.build, options.quick)
    if rates is not None:
        print()
        print("%-48s %s" % ("simulator (libPlxApi)", "million port accesses per second"))
        for name, rate, error in rates:
            print("%-48s %6.1f" % (name, rate / 1e6))
            if error:
                faults.append("%s: %s" % (name, error))
        slowest = min(rates, key=lambda entry: entry[1])
        print("simulator >= %.0f million port accesses per second: %s (slowest %s, %.1f)" % (
            SIMULATOR_GOAL / 1e6, "met" if slowest[1] >= SIMULATOR_GOAL else "missed",
            slowest[0], slowest[1] / 1e6))

    if options.quick:
        print("(quick run: the times above mean nothing)")
    for fault in faults:
        print("FAULT: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
