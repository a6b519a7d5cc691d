"""Finding and loading the zelk shared library, and the C prototypes of its eight functions."""

from __future__ import annotations

import ctypes
import os
import struct
import sys
from pathlib import Path
from typing import List, Mapping, Optional, Tuple

LIBRARY_VARIABLE = "ZELK_LIBRARY"

# The file names under which the library is looked for beside the package and by the system
# loader, most specific first: the name that carries the ABI version, then the plain one.
if sys.platform == "win32":
    LIBRARY_NAMES: Tuple[str, ...] = ("zelk.dll",)
elif sys.platform == "darwin":
    LIBRARY_NAMES = ("libzelk.1.dylib", "libzelk.dylib")
else:
    LIBRARY_NAMES = ("libzelk.so.1", "libzelk.so")


class LibraryNotFound(OSError):
    """The zelk shared library could not be loaded from any of the places tried."""


def _library_class() -> type:
    # 32-bit Windows exports the functions as __stdcall; every other platform has one convention.
    if sys.platform == "win32" and struct.calcsize("P") == 4:
        return ctypes.WinDLL
    return ctypes.CDLL


_int32 = ctypes.c_int32
_float = ctypes.c_float
_int32_pointer = ctypes.POINTER(ctypes.c_int32)

# name: (result type, argument types), as include/zelk.h declares them.
PROTOTYPES = {
    "zelk_available_boards": (_int32, ()),
    "zelk_configure_channel": (_int32, (_int32, _int32, _int32, _int32, _float, _float, _float)),
    "zelk_get_status": (_int32, (_int32, _int32)),
    "zelk_isready": (_int32, (_int32, _int32)),
    "zelk_get_count": (_int32, (_int32, _int32)),
    "zelk_start": (_int32, (_int32, _int32, _int32)),
    "zelk_auto_count_channel": (_int32, (_int32, _int32, _int32_pointer)),
    "zelk_auto_counts_board": (_int32, (_int32, _int32_pointer)),
}


def declare_prototypes(library: ctypes.CDLL) -> None:
    """Gives each of the eight functions its result and argument types."""
    for name, (result, arguments) in PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = list(arguments)


def candidate_paths(
    environ: Mapping[str, str], package_dir: Path
) -> List[Tuple[str, str]]:
    """The places to load the library from, in order, each with the way it was chosen.

    A set ZELK_LIBRARY is the only candidate: an explicit choice that fails must not be
    silently replaced by another copy of the library.
    """
    chosen = environ.get(LIBRARY_VARIABLE)
    if chosen:
        return [(chosen, LIBRARY_VARIABLE)]
    beside = [(str(package_dir / name), "beside the package") for name in LIBRARY_NAMES]
    system = [(name, "system loader search") for name in LIBRARY_NAMES]
    return beside + system


def _tries_system_search(way: str) -> bool:
    return way == "system loader search"


def load_library(
    environ: Optional[Mapping[str, str]] = None,
    package_dir: Optional[Path] = None,
) -> Tuple[ctypes.CDLL, str]:
    """Loads the first candidate that loads; answers the library and where it came from.

    Raises LibraryNotFound naming every path tried and why each failed.
    """
    environ = os.environ if environ is None else environ
    package_dir = Path(__file__).resolve().parent if package_dir is None else package_dir
    library_class = _library_class()
    failures: List[str] = []
    for path, way in candidate_paths(environ, package_dir):
        if not _tries_system_search(way) and not os.path.exists(path):
            failures.append(f"  {path} ({way}): no such file")
            continue
        try:
            library = library_class(path)
        except OSError as error:
            failures.append(f"  {path} ({way}): {error}")
            continue
        declare_prototypes(library)
        return library, path
    raise LibraryNotFound(
        "cannot load the zelk library; tried:\n"
        + "\n".join(failures)
        + f"\nSet {LIBRARY_VARIABLE} to the library's path, or install it where the system"
        " loader finds it."
    )
