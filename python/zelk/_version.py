# SPDX-License-Identifier: MIT
"""The package's version, and the version of the library it loaded.

The library answers its own version with zelk_version, as one number: MAJOR * 10000 +
MINOR * 100 + PATCH. The package is made for the library of its own version, and warns when it
has loaded another one (a machine may hold several copies of the library)."""

from __future__ import annotations

import ctypes
import warnings
from typing import Optional

__version__ = "1.0.0"


def version_text(number: int) -> str:
    """MAJOR * 10000 + MINOR * 100 + PATCH written as "MAJOR.MINOR.PATCH"."""
    return f"{number // 10000}.{number // 100 % 100}.{number % 100}"


def other_version_message(library_version: str, path: str) -> Optional[str]:
    """What the package says of a library of another version than its own; None for its own."""
    if library_version == __version__:
        return None
    return (
        f"the zelk package {__version__} loaded {path}, which is zelk {library_version}: the"
        f" package expects the library of its own version; install the matching one, or set"
        f" ZELK_LIBRARY to its path"
    )


def warn_if_other_version(library: ctypes.CDLL, path: str) -> None:
    """Warns (RuntimeWarning) when the loaded library is not of the package's version."""
    message = other_version_message(version_text(library.zelk_version()), path)
    if message is not None:
        warnings.warn(message, RuntimeWarning, stacklevel=2)


def library_version() -> str:
    """The version of the zelk library in use, as the library itself answers it ("1.0.0").

    It is the package's own version, __version__, unless the package warned at loading that it
    found another. Loads the library if no call has needed it yet; raises LibraryNotFound when
    it cannot.
    """
    # The loading module checks the version with this one's help, so it is imported here.
    from . import _native

    loaded = _native.library()
    with _native.calls:
        number = int(loaded.library.zelk_version())
    return version_text(number)
