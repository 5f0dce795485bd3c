#!/usr/bin/env python3
"""Builds the Debian package of the Linux shell with dpkg-deb.

    make_deb.py --launcher bin/tamo --module lib/tamo/libtamo-shell.so
                --out <file.deb> --work <scratch folder> --strip <strip>
                [--apt-keyring <keyring.gpg>] --name NAME=VALUE ...

The names (identifier, product, authors, version and its dpkg form,
homepage, maintainer, the apt repository's address) fill the @NAME@ places
of the templates beside this script. The package's
dependencies are what dpkg-shlibdeps finds in the two programs, never a
hand-kept list, so a new library the shell links shows up by itself.

With --apt-keyring (the public key of the release's apt repository, a binary
OpenPGP keyring as `gpg --export KEY` writes it) the package also installs
the repository's source entry, /etc/apt/sources.list.d/tamo.sources, and
that keyring as /usr/share/keyrings/tamo-archive-keyring.gpg, which the
entry names in Signed-By: apt then trusts that key for this repository
alone. The keyring must hold exactly one primary key. With them comes
/etc/apt/preferences.d/tamo.pref, which pins the repository (by the Origin
and Label of its signed Release file) to the tamo package: no other package
it might list is ever a candidate.

Needs dpkg-deb and dpkg-shlibdeps (dpkg-dev); Python standard library only.
"""

import argparse
import gzip
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# The repository layout tools/release/make-release writes; it reads both
# from the package's source entry.
APT_SUITE = "stable"
APT_COMPONENT = "main"
APT_SOURCES = "etc/apt/sources.list.d/tamo.sources"
APT_PREFERENCES = "etc/apt/preferences.d/tamo.pref"
APT_KEYRING = "usr/share/keyrings/tamo-archive-keyring.gpg"
# The Origin and Label fields of the repository's signed Release file, which
# the preferences entry pins: tools/release/apt_repository.py writes these and
# refuses a package whose entry names others.
APT_ORIGIN = "Tamo"
APT_LABEL = "Tamo"
# Debian's own archive leaves the choice of sources to the administrator, and
# lintian holds every package to that. This package comes from outside the
# archive, and installing it is the administrator's choice of its
# repository, which its description says. The preferences entry only
# narrows that repository to this one package: it takes nothing away from
# any other source.
LINTIAN_OVERRIDES = f"""\
# Installing this package adds its vendor's repository, as its description says.
tamo: package-installs-apt-sources [{APT_SOURCES}]
# It pins that repository to the tamo package alone; no other source is touched.
tamo: package-installs-apt-preferences [{APT_PREFERENCES}]
"""
OPENPGP_PUBLIC_KEY, OPENPGP_SECRET_KEY, OPENPGP_SECRET_SUBKEY = 6, 5, 7


def fail(message):
    sys.exit(f"make_deb: {message}")


def fill(template, names):
    text = template.read_text(encoding="utf-8")

    def value(match):
        key = match.group(1)
        if key not in names:
            fail(f"{template.name}: no value for @{key}@")
        return names[key]

    return re.sub(r"@([A-Z_]+)@", value, text)


def release_time():
    """SOURCE_DATE_EPOCH, else the last commit's time, else now: the same
    sources give the same package."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        out = subprocess.run(["git", "-C", str(SOURCE), "log", "-1", "--format=%ct"],
                             capture_output=True, text=True, check=True).stdout.strip()
        return int(out)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return int(time.time())


def icon_images(ico_path):
    """The PNG images of a .ico file (assets/make_icon.py writes PNG
    entries), as {size: bytes}."""
    data = ico_path.read_bytes()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        fail(f"{ico_path}: not an icon file")
    images = {}
    for i in range(count):
        _, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        image = data[offset:offset + size]
        if not image.startswith(PNG_SIGNATURE):
            fail(f"{ico_path}: entry {i} is not a PNG image")
        width, height = struct.unpack_from(">II", image, 16)  # IHDR
        if width != height:
            fail(f"{ico_path}: entry {i} is not square")
        images[width] = image
    return images


def openpgp_packet_tags(data):
    """The tags of the OpenPGP packets in a binary keyring (RFC 4880,
    section 4.2), in order."""
    tags, i = [], 0
    try:
        while i < len(data):
            head = data[i]
            if not head & 0x80:
                return None
            if head & 0x40:  # new format
                tag, first = head & 0x3F, data[i + 1]
                if first < 192:
                    length, i = first, i + 2
                elif first < 224:
                    length, i = ((first - 192) << 8) + data[i + 2] + 192, i + 3
                elif first == 255:
                    length, i = struct.unpack_from(">I", data, i + 2)[0], i + 6
                else:
                    return None  # partial lengths belong to messages, not keys
            else:
                tag, kind = (head >> 2) & 0x0F, head & 0x03
                if kind == 3:
                    return None
                size = 1 << kind
                length, i = int.from_bytes(data[i + 1:i + 1 + size], "big"), i + 1 + size
            i += length
            if i > len(data):
                return None
            tags.append(tag)
    except (IndexError, struct.error):
        return None
    return tags


def checked_keyring(path):
    """The keyring's bytes, when it is a binary keyring of one public key
    (with its subkeys): an armoured one would not be read by apt under a
    .gpg name, a secret key must never leave the release owner, and apt
    trusts every primary key of a Signed-By keyring for the repository, so a
    second one would let its holder sign the repository too."""
    data = path.read_bytes()
    if data.lstrip().startswith(b"-----BEGIN"):
        fail(f"{path}: an armoured key; give the binary keyring (gpg --export KEY > FILE)")
    tags = openpgp_packet_tags(data) or []
    if OPENPGP_SECRET_KEY in tags or OPENPGP_SECRET_SUBKEY in tags:
        fail(f"{path}: holds a secret key; the package carries only the public key (gpg --export KEY)")
    if not tags or tags[0] != OPENPGP_PUBLIC_KEY:
        fail(f"{path}: not an OpenPGP keyring of public keys")
    primaries = tags.count(OPENPGP_PUBLIC_KEY)
    if primaries != 1:
        fail(f"{path}: holds {primaries} primary keys, and apt would trust each of them for the repository; "
             "export the repository's signing key alone (gpg --export KEY > FILE)")
    return data


def write(path, data, mode=0o644):
    path.parent.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    path.write_bytes(data)
    path.chmod(mode)


def copyright_file(names, when):
    """The machine-readable copyright format, the licence text as its body."""
    licence = (SOURCE / "LICENSE.txt").read_text(encoding="utf-8").strip("\n").split("\n")
    body = "\n".join(" " + line if line.strip() else " ." for line in licence)
    return (
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        f"Upstream-Name: {names['TAMO_CFG_PRODUCT_NAME']}\n"
        f"Source: {names['TAMO_CFG_SERVICE_ROOT']}\n"
        "\n"
        "Files: *\n"
        f"Copyright: {time.gmtime(when).tm_year} {names['TAMO_CFG_AUTHORS']}\n"
        "License: proprietary\n"
        f"{body}\n"
    )


def changelog(names, when):
    stamp = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(when))
    version = names["TAMO_DEB_VERSION"]
    text = (
        f"tamo ({version}) stable; urgency=medium\n\n"
        f"  * {names['TAMO_CFG_PRODUCT_NAME']} {names['TAMO_DEB_UPSTREAM_VERSION']}.\n\n"
        f" -- {names['TAMO_DEB_MAINTAINER']}  {stamp}\n"
    )
    # mtime=when keeps the gzip header, and so the package, reproducible.
    return gzip.compress(text.encode("utf-8"), compresslevel=9, mtime=when)


def strip(strip_program, source, target, shared):
    """What Debian's own packaging strips: debug data, the symbol table of
    programs (the unneeded symbols of a library) and the .comment/.note
    sections."""
    target.parent.mkdir(parents=True, exist_ok=True)
    args = [strip_program, "--remove-section=.comment", "--remove-section=.note"]
    if shared:
        args.append("--strip-unneeded")
    subprocess.run(args + ["-o", str(target), str(source)], check=True)
    target.chmod(0o644 if shared else 0o755)


def shlib_depends(work, files):
    """dpkg-shlibdeps' Depends for the given ELF files, which lie in
    <work>/debian/tamo/: it reads <work>/debian/control, and it knows the
    package's root folder by its DEBIAN folder."""
    (work / "debian" / "tamo" / "DEBIAN").mkdir(parents=True, exist_ok=True)
    write(work / "debian" / "control", "Source: tamo\n\nPackage: tamo\nArchitecture: any\n")
    out = subprocess.run(["dpkg-shlibdeps", "-O"] + [str(f.relative_to(work)) for f in files],
                         cwd=work, capture_output=True, text=True)
    if out.returncode != 0:
        fail("dpkg-shlibdeps failed:\n" + out.stderr)
    sys.stderr.write(out.stderr)  # its warnings (a library linked but unused) are worth seeing
    for line in out.stdout.splitlines():
        if line.startswith("shlibs:Depends="):
            return line.split("=", 1)[1].strip()
    fail("dpkg-shlibdeps named no dependencies")


def installed_size(root):
    """In KiB, counted the way dpkg-gencontrol does: each file rounded up,
    each folder one."""
    total = 0
    for path in root.rglob("*"):
        if path.is_relative_to(root / "DEBIAN"):
            continue
        total += 1 if path.is_dir() else (path.stat().st_size + 1023) // 1024
    return total


def md5sums(root, conffiles):
    """Every file but the configuration files, as debhelper writes it: dpkg
    keeps the configuration files' sums itself."""
    lines = []
    for path in sorted(p for p in root.rglob("*") if p.is_file() and not p.is_relative_to(root / "DEBIAN")):
        if "/" + str(path.relative_to(root)) in conffiles:
            continue
        lines.append(f"{hashlib.md5(path.read_bytes()).hexdigest()}  {path.relative_to(root)}\n")
    return "".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--launcher", type=Path, required=True)
    ap.add_argument("--module", type=Path, required=True)
    ap.add_argument("--out", type=Path, required=True)
    ap.add_argument("--work", type=Path, required=True)
    ap.add_argument("--strip", default="")
    ap.add_argument("--arch", required=True)
    ap.add_argument("--apt-keyring", type=Path)
    ap.add_argument("--name", action="append", default=[], help="NAME=VALUE for the templates")
    args = ap.parse_args()
    for tool in ("dpkg-deb", "dpkg-shlibdeps"):
        if not shutil.which(tool):
            fail(f"{tool} not found: scripts/install-deps.sh installs it (dpkg-dev)")
    # Before any work: a keyring that must not go out stops the build at once.
    keyring = checked_keyring(args.apt_keyring) if args.apt_keyring else None

    names = dict(n.split("=", 1) for n in args.name)
    identifier = names["TAMO_CFG_IDENTIFIER"]
    when = release_time()
    names["TAMO_DEB_UPSTREAM_VERSION"] = names["TAMO_CFG_VERSION"]
    names["TAMO_DEB_DATE"] = time.strftime("%Y-%m-%d", time.gmtime(when))
    names["TAMO_DEB_ARCH"] = args.arch

    root = args.work / "debian" / "tamo"
    shutil.rmtree(args.work, ignore_errors=True)
    root.mkdir(parents=True)
    os.umask(0o022)

    # The launcher finds the module at ../lib/tamo beside itself.
    strip_program = args.strip or "strip"
    strip(strip_program, args.launcher, root / "usr/bin/tamo", shared=False)
    strip(strip_program, args.module, root / "usr/lib/tamo/libtamo-shell.so", shared=True)

    share = root / "usr/share"
    write(share / "applications" / f"{identifier}.desktop", fill(HERE / "tamo.desktop.in", names))
    write(share / "metainfo" / f"{identifier}.metainfo.xml", fill(HERE / "tamo.metainfo.xml.in", names))
    for size, image in sorted(icon_images(SOURCE / "assets/tamo.ico").items()):
        write(share / f"icons/hicolor/{size}x{size}/apps/{identifier}.png", image)
    write(share / "man/man1/tamo.1.gz", gzip.compress(fill(HERE / "tamo.1.in", names).encode("utf-8"),
                                                      compresslevel=9, mtime=when))
    write(share / "doc/tamo/copyright", copyright_file(names, when))
    # A version without a Debian revision makes this a native package, whose
    # changelog is changelog.gz (changelog.Debian.gz is for revisions).
    write(share / "doc/tamo/changelog.gz", changelog(names, when))
    conffiles = []
    names["TAMO_DEB_UPDATES"] = "This package is updated by the system's package manager."
    if args.apt_keyring:
        names.update(TAMO_APT_SUITE=APT_SUITE, TAMO_APT_COMPONENT=APT_COMPONENT,
                     TAMO_APT_ORIGIN=APT_ORIGIN, TAMO_APT_LABEL=APT_LABEL)
        names["TAMO_DEB_UPDATES"] = (f"Installing it adds the {names['TAMO_CFG_PRODUCT_NAME']} package repository "
                                     "to apt's sources, and\n apt brings its updates.")
        write(root / APT_KEYRING, keyring)
        write(root / APT_SOURCES, fill(HERE / "tamo.sources.in", names))
        write(root / APT_PREFERENCES, fill(HERE / "tamo.pref.in", names))
        write(share / "lintian/overrides/tamo", LINTIAN_OVERRIDES)
        # Configuration files: dpkg keeps the user's changes (a disabled
        # entry stays disabled) and removes them only on purge.
        conffiles += ["/" + APT_SOURCES, "/" + APT_PREFERENCES]

    names["TAMO_DEB_DEPENDS"] = shlib_depends(args.work, [root / "usr/bin/tamo",
                                                          root / "usr/lib/tamo/libtamo-shell.so"])
    names["TAMO_DEB_INSTALLED_SIZE"] = str(installed_size(root))
    write(root / "DEBIAN/control", fill(HERE / "control.in", names))
    write(root / "DEBIAN/md5sums", md5sums(root, conffiles))
    if conffiles:
        write(root / "DEBIAN/conffiles", "".join(f + "\n" for f in conffiles))

    for path in [root, *root.rglob("*")]:
        if path.is_dir():
            path.chmod(0o755)
        os.utime(path, (when, when), follow_symlinks=False)

    args.out.parent.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(when))
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", str(root), str(args.out)],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    print(f"built {args.out}")


if __name__ == "__main__":
    main()
