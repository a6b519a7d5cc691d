# SPDX-License-Identifier: MIT
"""Finding and loading the zelk shared library, and the C prototypes of its functions.

Nothing here runs at import: the library is searched for and loaded by the first call that
needs it, so that ``import zelk`` and ``help(zelk)`` work on a machine without it. A failed
search is not remembered: the next call searches again, after the caller has fixed what the
message said.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import importlib
import os
import stat
import struct
import sys
import sysconfig
import threading
from pathlib import Path
from typing import (
    Callable,
    Dict,
    FrozenSet,
    List,
    Mapping,
    NamedTuple,
    Optional,
    Sequence,
    Tuple,
)

if sys.platform != "win32":
    import grp
    import pwd

from ._errors import LibraryNotFound
from ._version import warn_if_other_version

LIBRARY_VARIABLE = "ZELK_LIBRARY"

# Every zelk call, and the loading itself, runs under this lock: the library wants one thread
# at a time. Reentrant, so that a signal handler, which Python runs on the main thread between
# two steps of whatever the main thread was doing, may call zelk while the main thread holds it.
calls = threading.RLock()

_int32 = ctypes.c_int32
_float = ctypes.c_float
_int32_pointer = ctypes.POINTER(ctypes.c_int32)

# name: (result type, argument types), as include/zelk.h declares them.
PROTOTYPES: Dict[str, Tuple[type, Tuple[type, ...]]] = {
    "zelk_available_boards": (_int32, ()),
    "zelk_configure_channel": (_int32, (_int32, _int32, _int32, _int32, _float, _float, _float)),
    "zelk_get_status": (_int32, (_int32, _int32)),
    "zelk_isready": (_int32, (_int32, _int32)),
    "zelk_get_count": (_int32, (_int32, _int32)),
    "zelk_start": (_int32, (_int32, _int32, _int32)),
    "zelk_auto_count_channel": (_int32, (_int32, _int32, _int32_pointer)),
    "zelk_auto_counts_board": (_int32, (_int32, _int32_pointer)),
    "zelk_board_location": (_int32, (_int32, _int32_pointer, _int32_pointer, _int32_pointer)),
    "zelk_version": (_int32, ()),
}
# The exports added after the first ones; a library that lacks only some of them is an older
# zelk, not something else.
ADDED_EXPORTS = ("zelk_board_location", "zelk_version")

# Windows' answers to LoadLibrary that the message explains in words of its own.
_ERROR_MOD_NOT_FOUND = 126  # the DLL or one of the DLLs it imports is missing
_ERROR_BAD_EXE_FORMAT = 193  # a DLL built for the other word size
BRIDGE_SDK_DLL = "PlxApi.dll"


class Candidate(NamedTuple):
    """One place to load the library from."""

    path: str  # a file path, or a bare file name that the system loader looks up itself
    place: str  # why it is tried, as the message names it
    by_name: bool = False  # handed to the loader's own search


class System(NamedTuple):
    """What the search depends on, so that tests can ask for another system's search."""

    platform: str  # sys.platform
    pointer_bits: int
    multiarch: str  # Debian's multiarch folder name, "" where there is none


def this_system() -> System:
    multiarch = sysconfig.get_config_var("MULTIARCH")
    multiarch_name = multiarch if isinstance(multiarch, str) else ""
    return System(sys.platform, struct.calcsize("P") * 8, multiarch_name)


def library_names(system: System) -> Tuple[str, ...]:
    """The library's file names, the one that carries the ABI version first."""
    if system.platform == "win32":
        return ("zelk.dll",)
    if system.platform == "darwin":
        return ("libzelk.1.dylib", "libzelk.dylib")
    return ("libzelk.so.1", "libzelk.so")


def library_folders(prefix: Path, system: System) -> List[Path]:
    """Where an installation into `prefix` puts the library."""
    if system.platform == "win32":
        return [prefix / "bin", prefix / "lib"]
    folders = [prefix / "lib"]
    if system.multiarch:
        folders.append(prefix / "lib" / system.multiarch)
    folders.append(prefix / "lib64")
    return folders


def install_prefix_of(package_dir: Path) -> Optional[Path]:
    """The prefix the package is installed under (<prefix>/lib/python3.11/site-packages/zelk,
    <prefix>/lib/python3/dist-packages/zelk, <prefix>/Lib/site-packages/zelk), if it is."""
    site = package_dir.parent
    if site.name not in ("site-packages", "dist-packages"):
        return None
    below = site.parent
    if below.name.lower().startswith("python"):
        below = below.parent
    if below.name.lower() not in ("lib", "lib64", "lib32"):
        return None
    return below.parent


def checkout_of(package_dir: Path) -> Optional[Path]:
    """The source tree the package runs from, when it runs from one (python/zelk in it)."""
    root = package_dir.parent.parent
    if package_dir.parent.name == "python" and (root / "include" / "zelk.h").is_file():
        return root
    return None


def recorded_checkout() -> Optional[Path]:
    """The source tree the installed package was built from, as the build recorded it."""
    try:
        module = importlib.import_module(__package__ + "._checkout")
    except ImportError:
        return None
    recorded = getattr(module, "CHECKOUT", None)
    return Path(recorded) if isinstance(recorded, str) else None


def build_files(checkout: Path, system: System) -> List[Path]:
    """Where a build of the checkout in its `build` folder puts the library."""
    if system.platform == "win32":
        return [checkout / "build" / "bin" / "zelk.dll", checkout / "build" / "src" / "zelk.dll"]
    return [checkout / "build" / "src" / library_names(system)[0]]


def candidates(
    environ: Mapping[str, str],
    package_dir: Path,
    system: System,
    prefixes: Sequence[Path],
    checkout_recorded: Optional[Path],
    find_library: Callable[[str], Optional[str]] = ctypes.util.find_library,
) -> List[Candidate]:
    """The places to load the library from, in the order they are tried.

    A set ZELK_LIBRARY is the only candidate: an explicit choice that fails must not be
    silently replaced by another copy of the library. It is made absolute here, so that the
    file checked is the file loaded (a bare relative name would go to the loader's search).
    """
    chosen = environ.get(LIBRARY_VARIABLE)
    if chosen:
        return [Candidate(os.path.abspath(chosen), LIBRARY_VARIABLE)]
    names = library_names(system)
    found: List[Candidate] = []

    for name in names:
        found.append(Candidate(str(package_dir / name), "beside the package"))
    # Elsewhere only the name that carries the ABI version: an installation always has it,
    # and the plain name is the link a compiler uses, present only with the C header.
    own_prefix = install_prefix_of(package_dir)
    if own_prefix is not None:
        for folder in library_folders(own_prefix, system):
            place = f"the prefix the package is installed in, {own_prefix}"
            found.append(Candidate(str(folder / names[0]), place))
    located = find_library("zelk")
    if located:
        by_name = not os.path.isabs(located)
        found.append(Candidate(located, "ctypes.util.find_library", by_name=by_name))
    if system.platform != "win32":
        # The loader's own search by name also covers LD_LIBRARY_PATH, which find_library
        # reaches only through tools that may not be installed.
        found.append(Candidate(names[0], "the system loader's search", by_name=True))
    for prefix in prefixes:
        for folder in library_folders(prefix, system):
            found.append(Candidate(str(folder / names[0]), f"the installed prefix {prefix}"))
    checkout = checkout_of(package_dir)
    if checkout is not None:
        for file in build_files(checkout, system):
            place = "the build folder of the checkout the package runs from"
            found.append(Candidate(str(file), place))
    if checkout_recorded is not None and checkout_recorded != checkout:
        for file in build_files(checkout_recorded, system):
            place = "the build folder of the checkout the package was installed from"
            found.append(Candidate(str(file), place))
    unique: List[Candidate] = []
    seen = set()
    for candidate in found:
        if candidate.path not in seen:
            seen.add(candidate.path)
            unique.append(candidate)
    return unique


class Accounts(NamedTuple):
    """Whose the library may be: the user it would run as, and who belongs to a group."""

    uid: int
    # The users (uids) of a group, those it lists and those whose own group it is; None when
    # the system does not know the group, so that nobody can say who may write through it.
    members_of: Callable[[int], Optional[FrozenSet[int]]]
    name_of: Callable[[int], str]


def group_members(gid: int) -> Optional[FrozenSet[int]]:
    try:
        listed = grp.getgrgid(gid).gr_mem
    except KeyError:
        return None
    members = {entry.pw_uid for entry in pwd.getpwall() if entry.pw_gid == gid}
    for name in listed:
        try:
            members.add(pwd.getpwnam(name).pw_uid)
        except KeyError:
            members.add(-1)  # a member the user database does not know: someone else
    return frozenset(members)


def user_name(uid: int) -> str:
    try:
        return pwd.getpwuid(uid).pw_name
    except KeyError:
        return str(uid)


def group_name(gid: int) -> str:
    try:
        return grp.getgrgid(gid).gr_name
    except KeyError:
        return str(gid)


def this_user() -> Optional[Accounts]:
    """The process's user, or None where files have no POSIX owners (Windows)."""
    if not hasattr(os, "geteuid"):
        return None
    return Accounts(os.geteuid(), group_members, user_name)


def _folders_and_file(path: Path) -> List[Path]:
    """The file and every folder above it, as named and as the links lead: a link in a safe
    folder may point into one that is not."""
    parts: List[Path] = []
    for chain in (Path(os.path.abspath(path)), Path(os.path.realpath(path))):
        for part in [chain, *chain.parents]:
            if part not in parts:
                parts.append(part)
    return parts


def untrusted_reason(path: Path, accounts: Optional[Accounts] = None) -> Optional[str]:
    """Why the library file must not be loaded, or None.

    Loading a library runs its code as the user. So it is loaded only when nobody else can
    replace it: the file and every folder above it belong to the user or root, and nobody else
    may write to them, neither every user nor a group with a member other than the user. A
    folder with the sticky bit (/tmp) lets nobody remove or rename the entries of others, so
    its write bits replace nothing of the user's.
    """
    accounts = accounts if accounts is not None else this_user()
    if accounts is None:
        return None
    owners = (accounts.uid, 0)
    for part in _folders_and_file(path):
        try:
            status = part.stat()
        except OSError:
            return None  # not there: the load reports it as missing
        if status.st_uid not in owners:
            return f"{part} belongs to another user, {accounts.name_of(status.st_uid)}"
        if stat.S_ISDIR(status.st_mode) and status.st_mode & stat.S_ISVTX:
            continue
        if status.st_mode & stat.S_IWOTH:
            return f"{part} is writable by every user"
        if status.st_mode & stat.S_IWGRP:
            members = accounts.members_of(status.st_gid)
            group = group_name(status.st_gid)
            if members is None:
                return f"{part} is writable by the group {group}, which this system does not list"
            others = sorted(accounts.name_of(uid) for uid in members - {accounts.uid} if uid >= 0)
            if -1 in members:
                others.append("a member the user database does not know")
            if others:
                return (
                    f"{part} is writable by the group {group}, which has members other than"
                    f" {accounts.name_of(accounts.uid)}: {', '.join(others)}"
                )
    return None


def loader_search_file(name: str, environ: Mapping[str, str]) -> Optional[Path]:
    """The file the system loader would take for a bare name from LD_LIBRARY_PATH, the one
    part of its search that a user sets (an empty entry is the current folder); None when it
    takes the name from the system's own folders, which only root can change."""
    search = environ.get("LD_LIBRARY_PATH", "")
    for folder in search.split(":") if search else []:
        file = Path(folder or os.getcwd()) / name
        if file.is_file():
            return file
    return None


Opener = Callable[[str], ctypes.CDLL]


def opener_for(system: System) -> Opener:
    # 32-bit Windows exports the functions as __stdcall; every other platform has one convention.
    if system.platform == "win32" and system.pointer_bits == 32:
        return getattr(ctypes, "WinDLL")  # type: ignore[no-any-return]
    return ctypes.CDLL


def windows_load_failure(path: str, error: OSError, system: System) -> str:
    """Windows' error 126 says only "module not found"; when zelk.dll itself is there, the module
    missing is one it imports, and the one it imports besides Windows' own is the bridge SDK."""
    code = getattr(error, "winerror", None)
    folder = Path(path).parent
    if code == _ERROR_BAD_EXE_FORMAT:
        return (
            f"{error}: the DLL is not built for this {system.pointer_bits}-bit Python;"
            f" use the {system.pointer_bits}-bit zelk.dll and {BRIDGE_SDK_DLL}"
        )
    if code != _ERROR_MOD_NOT_FOUND:
        return str(error)
    beside = folder / BRIDGE_SDK_DLL
    if beside.exists():
        return (
            f"{error}: {BRIDGE_SDK_DLL} is beside it, so a DLL that {BRIDGE_SDK_DLL} itself needs"
            " is missing; install the bridge SDK's runtime"
        )
    system_folder = Path(os.environ.get("SystemRoot", r"C:\Windows")) / "System32"
    return (
        f"it needs {BRIDGE_SDK_DLL} (the bridge SDK), which Windows did not find: not beside it"
        f" ({beside}), nor in {system_folder}, nor in a folder added with os.add_dll_directory();"
        f" put {BRIDGE_SDK_DLL} (the bridge maker's SDK, or the simulator's) beside zelk.dll"
    )


def declare_prototypes(library: ctypes.CDLL) -> None:
    """Gives each function its result and argument types."""
    for name, (result, arguments) in PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = list(arguments)


def missing_exports(library: ctypes.CDLL) -> List[str]:
    return [name for name in PROTOTYPES if not hasattr(library, name)]


def not_zelk_reason(missing: List[str]) -> str:
    if all(name in ADDED_EXPORTS for name in missing):
        return (
            f"a zelk library older than this package: it lacks {', '.join(missing)}; build or"
            " install the current library"
        )
    return f"not a zelk library: it lacks {', '.join(missing)}"


class Loaded(NamedTuple):
    library: ctypes.CDLL
    path: str
    place: str


def load_from(
    found: Sequence[Candidate],
    system: System,
    opener: Opener,
    environ: Mapping[str, str] = os.environ,
    accounts: Optional[Accounts] = None,
) -> Tuple[Optional[Loaded], List[str]]:
    """Loads the first candidate that loads and is a zelk library; answers it (or None) and,
    for every candidate that failed, a line naming it and why. A file that someone else could
    replace is not loaded (untrusted_reason), also when the loader's search would find it."""
    failures: List[str] = []
    for candidate in found:
        label = f"{candidate.path} ({candidate.place})"
        file: Optional[Path] = None
        if candidate.by_name:
            if system.platform != "win32":
                file = loader_search_file(candidate.path, environ)
        elif not os.path.exists(candidate.path):
            failures.append(f"{label}: no such file")
            continue
        else:
            file = Path(candidate.path)
        reason = untrusted_reason(file, accounts) if file is not None else None
        if reason is not None:
            failures.append(f"{label}: not loaded, {reason}")
            continue
        try:
            library = opener(candidate.path)
        except OSError as error:
            if system.platform == "win32" and not candidate.by_name:
                failures.append(f"{label}: {windows_load_failure(candidate.path, error, system)}")
            else:
                failures.append(f"{label}: {error}")
            continue
        missing = missing_exports(library)
        if missing:
            failures.append(f"{label}: {not_zelk_reason(missing)}")
            continue
        declare_prototypes(library)
        return Loaded(library, candidate.path, candidate.place), failures
    return None, failures


def failure_message(found: Sequence[Candidate], failures: Sequence[str], system: System) -> str:
    name = library_names(system)[0]
    if len(found) == 1 and found[0].place == LIBRARY_VARIABLE:
        return (
            f"zelk cannot load the library that {LIBRARY_VARIABLE} names: {failures[0]}\n"
            f"Fix: set {LIBRARY_VARIABLE} to the full path of {name} (in a build of the"
            f" source tree: build/src/{name}), or unset it to let zelk search for the library."
        )
    tried = "\n".join(f"  {number}. {line}" for number, line in enumerate(failures, 1))
    return (
        f"zelk cannot find its library, {name}. Tried, in this order:\n{tried}\n"
        f"Fix: build it (cmake -S . -B build && cmake --build build in the source tree) and set"
        f" {LIBRARY_VARIABLE} to its full path, such as /path/to/zelk/build/src/{name}; or install"
        f" it (cmake --install build --prefix /usr/local) where the search above looks."
    )


def search_and_load(
    environ: Mapping[str, str],
    package_dir: Path,
    system: System,
    prefixes: Sequence[Path],
    checkout_recorded: Optional[Path],
    opener: Opener,
    find_library: Callable[[str], Optional[str]] = ctypes.util.find_library,
) -> Loaded:
    """The whole search; raises LibraryNotFound naming every place tried and the fix."""
    found = candidates(environ, package_dir, system, prefixes, checkout_recorded, find_library)
    loaded, failures = load_from(found, system, opener, environ)
    if loaded is None:
        raise LibraryNotFound(failure_message(found, failures, system))
    return loaded


_loaded: Optional[Loaded] = None


def library() -> Loaded:
    """The loaded library, loading it on the first call; raises LibraryNotFound."""
    global _loaded
    if _loaded is not None:
        return _loaded
    with calls:
        if _loaded is None:
            system = this_system()
            prefixes = [Path(sys.prefix), Path(sys.base_prefix), Path("/usr/local")]
            if system.platform == "win32":
                prefixes = prefixes[:2]
            _loaded = search_and_load(
                os.environ,
                Path(__file__).resolve().parent,
                system,
                prefixes,
                recorded_checkout(),
                opener_for(system),
            )
            warn_if_other_version(_loaded.library, _loaded.path)
        return _loaded
