#!/usr/bin/env python3
"""What a document names exists: every file or folder it names in backticks,
and every symbol it places in a file. A rename or a removal that forgets the
document fails instead of leaving it pointing at nothing.

    check_doc_paths.py --source-dir S DOC.md ...

Paths. A backticked name with a "/" whose first folder is one at the
repository's root (`src/`, `tests/`, ...) is a path from that root (a
trailing "/" a folder, a "*" a pattern that must match something); one that
starts anywhere else (`build/gtk-ci`, `~/.local/bin`, `lib/tamo/...`) names
where a build or an installation puts things and is not checked. A bare file
name with a known extension must be some file's name in the repository,
unless it is one of the few files the project only makes or takes from
elsewhere (ELSEWHERE). Addresses, placeholders (<...>) and code such as
`fw::Reply` are not paths.

Symbols. "`symbol` in `path`" says that the file (or, for a folder or a
pattern, one of its files) holds the symbol; so does each symbol of a list
"`a`, `b` and `c` in `path`". An identifier, qualified or not
(`App::on_ipc_request`, `on_setup()`), must appear as a whole word, every
part of it; anything else (`plugin:notification|notify`, a quoted text) must
appear as written. A path is never taken for a symbol, and nothing else
between two backticked names makes a claim:
"`create_tray`, called from `on_setup` in `src/app/run.cpp`" places only
`on_setup`.
"""

import argparse
import pathlib
import re
import sys

EXTENSIONS = (".cpp", ".hpp", ".c", ".h", ".py", ".js", ".mjs", ".sh", ".md", ".cmake", ".nsi", ".json",
              ".txt", ".in", ".rc", ".map", ".manifest")
SKIPPED_FOLDERS = {".git", "build", "node_modules", "__pycache__"}
# Bare file names the documents use that are never the repository's: what a
# release writes, files of Microsoft's WebView2 SDK, a mingw-w64 header.
ELSEWHERE = {"latest.json", "WebView2.h", "WebView2Loader.LICENSE.txt", "NOTICE.txt", "eventtoken.h"}

# Between the symbols of a list, and between the last one and its path.
SEPARATOR = re.compile(r",\s+|\s+and\s+|,\s+and\s+")
IN = re.compile(r"\s+in\s+")
IDENTIFIER = re.compile(r"[A-Za-z_~][A-Za-z0-9_]*(?:::[A-Za-z_~][A-Za-z0-9_]*)*(?:\(\))?")


def is_path(token):
    if any(c in token for c in " <>{}:\\$") or token.startswith(("/", ".", "-", "%")):
        return False
    return "/" in token or token.endswith(EXTENSIONS)


def in_repository(source, name):
    """Whether a name that looks like a path is meant as one of the repository."""
    if "/" in name:
        first = name.split("/", 1)[0]
        return first not in SKIPPED_FOLDERS and "*" not in first and (source / first).exists()
    return name not in ELSEWHERE


def named_paths(text, source):
    """The backticked names in `text` that are meant as repository paths."""
    return [token for token in re.findall(r"`([^`\n]+)`", text) if is_path(token) and in_repository(source, token)]


def placed_symbols(text, source):
    """(symbol, path) for each "`symbol` in `path`" of `text`."""
    spans = list(re.finditer(r"`([^`\n]+)`", text))
    pairs = []
    for i, span in enumerate(spans):
        path = span.group(1)
        if i == 0 or not is_path(path) or not in_repository(source, path) or not IN.fullmatch(text[spans[i - 1].end():span.start()]):
            continue
        # A list goes back as far as its separators do, and never takes in a
        # path: "`a` in `x`, `b` in `y`" places `b` in `y` only.
        j = i - 1
        while not is_path(spans[j].group(1)):
            pairs.append((spans[j].group(1), path))
            if j == 0 or not SEPARATOR.fullmatch(text[spans[j - 1].end():spans[j].start()]):
                break
            j -= 1
    return pairs


def files_of(source, path):
    """The files a named path stands for."""
    if "*" in path:
        found = source.glob(path.rstrip("/"))
    else:
        found = [source / path]
    files = []
    for p in found:
        if p.is_dir():
            files.extend(f for f in p.rglob("*") if f.is_file())
        elif p.is_file():
            files.append(p)
    return files


def holds(text, symbol):
    if IDENTIFIER.fullmatch(symbol):
        parts = symbol.removesuffix("()").split("::")
        return all(re.search(r"(?<![A-Za-z0-9_])" + re.escape(part) + r"(?![A-Za-z0-9_])", text)
                   for part in parts)
    return symbol in text


def misplaced(source, pairs):
    """The (symbol, path) pairs whose path exists but holds no such symbol."""
    wrong = []
    for symbol, path in pairs:
        files = files_of(source, path)
        if not files:
            continue  # reported as a missing path
        if not any(holds(f.read_text(encoding="utf-8", errors="replace"), symbol) for f in files):
            wrong.append((symbol, path))
    return wrong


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
        text = (args.source_dir / doc).read_text(encoding="utf-8")
        names = named_paths(text, args.source_dir)
        if not names:
            print(f"{doc}: names no path at all; is this the right document?")
            failed = True
        for name in missing(args.source_dir, names):
            print(f"{doc}: `{name}` does not exist")
            failed = True
        for symbol, path in misplaced(args.source_dir, placed_symbols(text, args.source_dir)):
            print(f"{doc}: `{symbol}` is not in `{path}`")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
