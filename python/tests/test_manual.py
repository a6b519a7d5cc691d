# SPDX-License-Identifier: MIT
"""help(zelk) is the package's manual: every name it exports, and every public method and
property of its classes, carries a docstring that the manual shows."""

from __future__ import annotations

import inspect
import pydoc

import zelk


def public_members(cls):
    for name, member in inspect.getmembers(cls):
        if name.startswith("_") or name in ("count", "index") and issubclass(cls, tuple):
            continue
        if inspect.isfunction(member) or isinstance(member, property):
            yield name, member


def test_every_exported_name_and_member_is_documented():
    undocumented = []
    for name in zelk.__all__:
        exported = getattr(zelk, name)
        if inspect.isclass(exported) or inspect.isfunction(exported):
            if not inspect.getdoc(exported):
                undocumented.append(name)
            if inspect.isclass(exported) and not issubclass(exported, BaseException):
                undocumented += [f"{name}.{member}" for member, value in public_members(exported) if not inspect.getdoc(value)]
    assert undocumented == []


def test_the_manual_shows_the_sections_and_the_classes_where_users_find_them():
    manual = pydoc.render_doc(zelk, renderer=pydoc.plaintext)
    for section in ("Quick start", "Finding the library", "Boards and channels", "Acquiring data", "Errors", "Threads and signals"):
        assert f"\n    {section}\n" in manual, section
    for name in ("class Channel", "class Board", "class Reading", "class ReadyTimeout", "acquire(", "stream(", "to_numpy("):
        assert name in manual, name
    assert "zelk._" not in manual  # the classes are shown as zelk's, not as a private module's
