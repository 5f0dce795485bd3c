#!/usr/bin/env python3
"""Every C and C++ file the repository tracks is laid out as .clang-format
says, so that a change never carries a reformatting with it.

    check_format.py --source-dir S --clang-format PROGRAM

The files are git's list (`git ls-files`), so a build folder or a scratch
file is never read, and none is left out: sources and headers (.c .cc .cpp
.cxx .h .hh .hpp) and the configure-time templates of headers (.hpp.in),
whose @NAME@ placeholders are read as identifiers of the same length. The
layout is clang-format 14's, Debian 12's: another version lays some
constructs out differently, so it is refused rather than believed. To fix
what this reports: clang-format -i FILE.
"""

import argparse
import pathlib
import re
import subprocess
import sys

SOURCES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp")
TEMPLATES = tuple(ext + ".in" for ext in SOURCES)
VERSION = 14
BATCH = 100


def tracked(source_dir):
    try:
        listed = subprocess.run(["git", "-C", str(source_dir), "ls-files", "-z"], check=True,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"FAIL cannot list the tracked files of {source_dir} (a git checkout is needed): {e}")
    return [name for name in listed.stdout.decode().split("\0") if name]


def check_version(program):
    try:
        shown = subprocess.run([program, "--version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    except OSError as e:
        sys.exit(f"FAIL cannot run {program}: {e}")
    found = re.search(r"version (\d+)\.", shown.stdout)
    if shown.returncode != 0 or not found or int(found.group(1)) != VERSION:
        sys.exit(f"FAIL {program} is not clang-format {VERSION} ({shown.stdout.strip()!r}): "
                 "scripts/install-deps.sh installs Debian's")


def misformatted_sources(program, source_dir, names):
    """The files of `names` (sources) whose layout differs."""
    bad = set()
    for i in range(0, len(names), BATCH):
        batch = names[i:i + BATCH]
        done = subprocess.run([program, "--dry-run", "--Werror", *batch], cwd=source_dir,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if done.returncode == 0:
            continue
        hit = set(re.findall(r"^(.+?):\d+:\d+: (?:error|warning):", done.stderr, re.M)) & set(batch)
        if not hit:
            sys.exit(f"FAIL clang-format failed without naming a file ({done.returncode}):\n{done.stderr[-2000:]}")
        bad |= hit
    return bad


def misformatted_template(program, source_dir, name):
    text = (source_dir / name).read_text()
    # @NAME@ becomes _NAME_: the same length, so the layout around it holds.
    as_code = re.sub(r"@(\w+)@", r"_\1_", text)
    done = subprocess.run([program, "--dry-run", "--Werror", f"--assume-filename={name[:-3]}"],
                          input=as_code, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return done.returncode != 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True, type=pathlib.Path)
    parser.add_argument("--clang-format", required=True)
    args = parser.parse_args()
    check_version(args.clang_format)
    if not (args.source_dir / ".clang-format").is_file():
        sys.exit(f"FAIL no .clang-format in {args.source_dir}")

    names = tracked(args.source_dir)
    sources = sorted(n for n in names if n.endswith(SOURCES))
    templates = sorted(n for n in names if n.endswith(TEMPLATES))
    if not sources:
        sys.exit("FAIL no C++ file is tracked: the list cannot be right")
    bad = misformatted_sources(args.clang_format, args.source_dir, sources)
    bad |= {n for n in templates if misformatted_template(args.clang_format, args.source_dir, n)}
    checked = len(sources) + len(templates)
    if bad:
        print(f"FAIL {len(bad)} of {checked} C++ files differ from .clang-format "
              f"(clang-format -i FILE lays one out):")
        for name in sorted(bad):
            print(f"  {name}")
        sys.exit(1)
    print(f"ok: {checked} C++ files ({len(templates)} of them templates) as .clang-format says")


if __name__ == "__main__":
    main()
