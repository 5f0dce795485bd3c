#!/usr/bin/env python3
"""Every file or folder a document names in backticks exists, so that a
rename or a removal cannot leave the document pointing at nothing.

    check_doc_paths.py --source-dir S DOC.md ...

A name with a "/" is a path from the repository's root (a trailing "/" a
folder, a "*" a pattern that must match something); a bare file name with a
known extension must be some file's name in the repository. Addresses,
placeholders (<...>) and code such as `fw::Reply` are not paths.
"""

import argparse
import pathlib
import re
import sys

EXTENSIONS = (".cpp", ".hpp", ".c", ".h", ".py", ".js", ".mjs", ".sh", ".md", ".cmake", ".nsi", ".json",
              ".txt", ".in", ".rc", ".map", ".manifest")
SKIPPED_FOLDERS = {".git", "build", "node_modules", "__pycache__"}


def named_paths(text):
    """The backticked names in `text` that are meant as repository paths."""
    names = []
    for token in re.findall(r"`([^`\n]+)`", text):
        if any(c in token for c in " <>{}:\\$") or token.startswith(("/", ".", "-", "%")):
            continue
        if "/" in token or token.endswith(EXTENSIONS):
            names.append(token)
    return names


def missing(source, names):
    files = None
    gone = []
    for name in names:
        if "/" in name:
            found = list(source.glob(name.rstrip("/"))) if "*" in name else [source / name]
            ok = any(p.is_dir() if name.endswith("/") else p.exists() for p in found)
        else:
            if files is None:
                files = {p.name for p in source.rglob("*")
                         if p.is_file() and not SKIPPED_FOLDERS.intersection(p.relative_to(source).parts)}
            ok = name in files
        if not ok:
            gone.append(name)
    return gone


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source-dir", type=pathlib.Path, required=True)
    ap.add_argument("documents", nargs="+")
    args = ap.parse_args()
    failed = False
    for doc in args.documents:
        names = named_paths((args.source_dir / doc).read_text(encoding="utf-8"))
        if not names:
            print(f"{doc}: names no path at all; is this the right document?")
            failed = True
        for name in missing(args.source_dir, names):
            print(f"{doc}: `{name}` does not exist")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
