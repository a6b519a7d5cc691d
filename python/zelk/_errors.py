# SPDX-License-Identifier: MIT
"""The exceptions zelk raises. Each message states one cause and what to do about it."""

from __future__ import annotations


class ZelkError(Exception):
    """The base of every error zelk raises."""


class LibraryNotFound(ZelkError, OSError):
    """The zelk shared library could not be loaded from any of the places tried.

    The message lists every place tried, why each failed, and how to point zelk at the
    library (the ZELK_LIBRARY environment variable).
    """


class BoardNotFound(ZelkError, ValueError):
    """The board index names no board found by the last discovery (or lies outside 0 to 7)."""


class NoSuchChannel(ZelkError, ValueError):
    """The channel index lies outside 0 to 3: every board has four channels."""


class ChannelNotConfigured(ZelkError, ValueError):
    """The channel has not been configured since the last discovery."""


class ConfigurationRefused(ZelkError, ValueError):
    """A configuration or a start parameter breaks a rule of the channel's mode."""


class NoStableCount(ZelkError, RuntimeError):
    """The channel was ready, but its count would not hold still for two readings in a row."""


class NotReady(ZelkError, RuntimeError):
    """The channel's gate has not ended: it has no count to give yet."""


class ReadyTimeout(NotReady, TimeoutError):
    """A wait ran out before the channel became ready (also a builtin TimeoutError)."""
