"""The binding against the C interface it wraps: the prototypes and the rule texts are taken
from the repository's own headers, so a change there that the binding missed shows here."""

from __future__ import annotations

import ctypes
import re
from pathlib import Path

import zelk
from zelk import _native, _rules

REPOSITORY = Path(__file__).resolve().parents[2]

C_TYPES = {
    "int32_t": ctypes.c_int32,
    "float": ctypes.c_float,
    "int32_t *": ctypes.POINTER(ctypes.c_int32),
}


def declared_functions():
    header = (REPOSITORY / "include" / "zelk.h").read_text()
    declarations = re.findall(r"ZELK_API\s+(\w+)\s+ZELK_CALL\s+(\w+)\(([^)]*)\);", header)
    functions = {}
    for result, name, parameters in declarations:
        arguments = []
        for parameter in parameters.split(","):
            if parameter.strip() == "void":
                continue
            base, pointer = re.fullmatch(r"\s*(\w+)\s*(\*?)\s*\w+\s*", parameter).groups()
            arguments.append(C_TYPES[base + (" *" if pointer else "")])
        functions[name] = (C_TYPES[result], arguments)
    return functions


def test_every_function_of_the_header_is_declared_with_its_types():
    declared = declared_functions()
    assert sorted(declared) == sorted(_native.PROTOTYPES)
    for name, (result, arguments) in declared.items():
        function = getattr(zelk._library, name)
        assert function.restype is result, name
        assert list(function.argtypes) == arguments, name


def rule_texts_of_the_c_header():
    header = (REPOSITORY / "src" / "channel" / "channel_rules.h").read_text()
    body = header[header.index("configuration_rule_text") :]
    texts = {}
    for cases, literals in re.findall(r"((?:case configuration_\w+:\s*)+)return ((?:\"[^\"]*\"\s*)+);", body):
        text = "".join(re.findall(r"\"([^\"]*)\"", literals))
        for verdict in re.findall(r"case configuration_(\w+):", cases):
            texts[verdict] = text
    return texts


def test_rule_texts_are_those_of_the_library():
    c_texts = rule_texts_of_the_c_header()
    c_texts.pop("accepted")
    assert c_texts == _rules.RULE_TEXTS
