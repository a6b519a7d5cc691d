/* SPDX-License-Identifier: MIT */
/*
 * The simulated bus's limits, each stated once: the bus language's parser, the control API
 * (sim_control.h), the messages and the check that docs/simulator.md states them read them here.
 * Usable from C and C++, and plain enough for a script to read (`#define NAME value`).
 */
#ifndef ZELK_SIM_LIMITS_H
#define ZELK_SIM_LIMITS_H

/* Counter boards on one simulated bus: twice the eight the library uses, so that a bus can hold
 * more boards than the library takes. */
#define ZELK_SIM_MAX_BOARDS 16

/* Devices of every kind on one bus, boards included. */
#define ZELK_SIM_MAX_DEVICES 64

/* The boards on the default bus, as at load with no configuration. */
#define ZELK_SIM_DEFAULT_BOARDS 2

/* The highest input rate of a channel, in pulses per second: 10^9, a pulse a nanosecond, the
 * finest the simulator's timeline tells apart. */
#define ZELK_SIM_MAX_RATE 1000000000u

/* The largest configuration file that ZELK_SIM_CONFIG may name, in bytes (1 MiB): the file
 * comes from outside and must not exhaust the program that loads the simulator. */
#define ZELK_SIM_MAX_CONFIG_BYTES 1048576u

/* The most characters of outside text (a word of a configuration file, a variable's value) that
 * a message quotes: the file may be any file at all, and a message must not show much of it. */
#define ZELK_SIM_MAX_QUOTED_CHARACTERS 40u

#endif
