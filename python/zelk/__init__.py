# SPDX-License-Identifier: MIT
"""zelk: PCI counter boards with four 24-bit counter channels each, from Python.

A layer over the zelk shared library (through ctypes) for up to eight boards. Without a board
on the desk, the library runs on its simulated PCI bus.

Quick start
-----------
    import zelk

    readings = zelk.acquire([(0, 0), (0, 1)], count=50)   # 50 counts from each channel
    for reading in readings[:3]:
        print(reading.utc, reading.board, reading.channel, reading.count, reading.rate_hz)

    channel = zelk.Channel(0, 1)                 # board 0, channel 1
    channel.configure(mode=1, param=5, value=1.0)
    channel.start()
    print(channel.read(timeout=1.0))             # waits for the gate to end, then counts

Finding the library
-------------------
Importing zelk loads nothing; the first call that needs the library looks for it, in order:

1. ZELK_LIBRARY, the path of the library file (relative to the current folder, if it is
   relative). When set, nothing else is tried.
2. Beside the package (zelk/libzelk.so.1, zelk/zelk.dll), when installed with it.
3. The lib folders of the prefix the package is installed in.
4. ctypes.util.find_library("zelk") and the system loader's own search (LD_LIBRARY_PATH,
   the ldconfig cache).
5. The installed prefixes sys.prefix, sys.base_prefix and /usr/local.
6. The build folder of the source tree (build/src) when the package runs from a checkout,
   or was installed from one.

A library runs its code as the user, so a file is loaded only when nobody else can replace it:
the file and every folder above it belong to the user or root, and nobody else may write to
them, neither every user nor a group with any other member (a folder with the sticky bit, such
as /tmp, passes). This holds for a file the loader's search would take from LD_LIBRARY_PATH
too. Any other file is passed over, and LibraryNotFound names it and why.

If none loads, LibraryNotFound lists what was tried and why each failed, and says how to fix
it. library_path() answers where the library in use came from, library_version() which
version it is; the package warns (RuntimeWarning) when it loads a library of another version
than its own, __version__. On Windows the library is
zelk.dll (called as __stdcall on 32-bit Windows); it needs PlxApi.dll, the bridge SDK (or the
simulator under that name), beside it.

Boards and channels
-------------------
The library discovers and opens the boards when it is loaded. boards() answers how many it
found; rediscover() discovers them again and unconfigures every channel. Board(b) is board b,
numbered 0 to boards() - 1; Channel(b, c), or Board(b).channel(c), is its channel c, 0 to 3.
Iterating a Board gives its four channels; Board.location tells where it was found.

A channel must be configured (Channel.configure) since the last discovery before anything
else. Then, by hand: start() it, wait for its gate to end (read() or wait_ready(), or look
at the ready property), take its count, start() it again. Or let the automatic cycle do it:
each Channel.step() or Board.step() delivers the count of a ready channel and starts it again,
and restarts a channel not ready 20 ms after its start; it never waits.

Acquiring data
--------------
acquire() and stream() run the automatic cycle over chosen channels and give Reading tuples
(time, utc, board, channel, count, gate_seconds, rate_hz), in the units of `zelk watch --csv`.
They learn each channel's gate from its start to its ready bit and sleep until the next gate
is due to end, so they cost little processor time and few port accesses, and deliver each
count within a fraction of a millisecond. Each reading's gate_seconds is that gate as this
PC's looks bounded it (not the board's specification), and rate_hz the count over it.
to_numpy() turns readings into a numpy structured array (numpy is optional).

Errors
------
Every error zelk raises derives from ZelkError, and each message states its one cause and the
fix:

- LibraryNotFound (also an OSError): the library could not be loaded.
- BoardNotFound (also a ValueError): the board index names no board of the last discovery.
- NoSuchChannel (also a ValueError): a channel index outside 0 to 3.
- ChannelNotConfigured (also a ValueError): the channel has not been configured since the last
  discovery.
- ConfigurationRefused (also a ValueError): a configuration, or a start parameter, that the
  channel's mode does not admit.
- NoStableCount: the channel was ready, but its count would not hold still.
- NotReady: the count of a channel whose gate has not ended.
- ReadyTimeout (a NotReady and a builtin TimeoutError): a wait ran out.

Arguments of the wrong type (a string for a number) raise TypeError.

Threads and signals
-------------------
The library must be called from one thread at a time; the package serialises every call with
one reentrant lock, so threads may share it, and a signal handler may call zelk while the main
program is inside a zelk call.
"""

from __future__ import annotations

from ._acquisition import Reading, acquire, stream, to_numpy
from ._boards import (
    CHANNELS_PER_BOARD,
    MAX_BOARDS,
    Board,
    Channel,
    Configuration,
    Location,
    boards,
    library_path,
    rediscover,
)
from ._errors import (
    BoardNotFound,
    ChannelNotConfigured,
    ConfigurationRefused,
    LibraryNotFound,
    NoStableCount,
    NoSuchChannel,
    NotReady,
    ReadyTimeout,
    ZelkError,
)
from ._version import __version__, library_version

__all__ = [
    "Board",
    "BoardNotFound",
    "CHANNELS_PER_BOARD",
    "Channel",
    "ChannelNotConfigured",
    "Configuration",
    "ConfigurationRefused",
    "LibraryNotFound",
    "Location",
    "MAX_BOARDS",
    "NoStableCount",
    "NoSuchChannel",
    "NotReady",
    "Reading",
    "ReadyTimeout",
    "ZelkError",
    "acquire",
    "boards",
    "library_path",
    "library_version",
    "rediscover",
    "stream",
    "to_numpy",
]

# Tracebacks and help() name the classes where users find them.
for _exported in (Board, Channel, Configuration, Location, Reading, BoardNotFound,
                  ChannelNotConfigured, ConfigurationRefused, LibraryNotFound, NoStableCount,
                  NoSuchChannel, NotReady, ReadyTimeout, ZelkError):
    _exported.__module__ = __name__
del _exported
