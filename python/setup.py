# SPDX-License-Identifier: MIT
"""Builds the zelk package. Beside the package's own files, the build records the source tree
it was built from, when it was built from one, so that an installed package can find the
library of that tree's build folder (the last place its search looks). A build for other
machines (a distribution package) sets ZELK_RECORD_CHECKOUT=0 to leave the record out."""

import os
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent


def source_tree():
    # The package may be copied into a folder of the tree (a build folder) before it is built.
    for folder in [HERE, *HERE.parents]:
        if (folder / "include" / "zelk.h").is_file() and (folder / "python" / "zelk").is_dir():
            return folder
    return None


class build_py_recording_the_tree(build_py):
    def run(self):
        super().run()
        tree = source_tree()
        wanted = os.environ.get("ZELK_RECORD_CHECKOUT", "1") != "0"
        if tree is not None and wanted and not self.dry_run:
            target = Path(self.build_lib) / "zelk" / "_checkout.py"
            target.write_text(
                '"""Written by the build: the source tree the package was built from."""\n'
                f"CHECKOUT = {str(tree)!r}\n"
            )


setup(cmdclass={"build_py": build_py_recording_the_tree})
