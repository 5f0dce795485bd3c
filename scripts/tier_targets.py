#!/usr/bin/env python3
"""The build outputs that one selection of a build folder's tests runs:

    scripts/tier_targets.py BUILD_DIR [CTEST SELECTION ARGS...]

prints, one a line, every file that the selected tests' commands and
environments name and that the build folder's ninja knows how to make (the
test programs, tamo-tool, the page scripts' helper shell). ./test builds
just these where a tier runs only part of a folder's tests (the sanitizer
tier, a run of the unit tier alone), so that the shell module, the packages
and the end-to-end programs are not compiled for nothing. A program that a
test starts without naming it is a dependency of the named one
(add_dependencies), which ninja builds with it. No test selected is an
error: the selection would check nothing.
"""

import json
import os
import pathlib
import re
import subprocess
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: scripts/tier_targets.py BUILD_DIR [CTEST SELECTION ARGS...]")
    build = os.path.realpath(sys.argv[1])
    # ctest chooses the tests, with its own rules; their commands come from
    # the CTestTestfile.cmake files, since ctest leaves out a command whose
    # program is not built yet.
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1", *sys.argv[2:]],
                           check=True, stdout=subprocess.PIPE, text=True)
    names = {test["name"] for test in json.loads(shown.stdout).get("tests", [])}
    if not names:
        sys.exit(f"tier_targets: no test in {build} matches {' '.join(sys.argv[2:])}")
    listed = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True,
                            stdout=subprocess.PIPE, text=True)
    outputs = {line.rsplit(": ", 1)[0] for line in listed.stdout.splitlines() if ": " in line}

    wanted = set()
    seen = set()
    for testfile in pathlib.Path(build).rglob("CTestTestfile.cmake"):
        for line in testfile.read_text().splitlines():
            found = re.match(r"(?:add_test|set_tests_properties)\(\[=\[(.*?)\]=\]", line)
            if not found or found.group(1) not in names:
                continue
            seen.add(found.group(1))
            # Every quoted word; "--tool=PATH", "NAME=PATH", "A;B": every
            # piece of one that is a path the build makes.
            for word in re.findall(r'"((?:[^"\\]|\\.)*)"', line):
                for piece in re.split(r"[=;]", word):
                    if piece.startswith(build + "/"):
                        relative = os.path.relpath(piece, build)
                        if relative in outputs:
                            wanted.add(relative)
    if seen != names:
        sys.exit(f"tier_targets: no definition found for {', '.join(sorted(names - seen))}")
    for target in sorted(wanted):
        print(target)


if __name__ == "__main__":
    main()
