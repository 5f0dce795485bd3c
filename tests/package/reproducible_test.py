#!/usr/bin/env python3
"""The same sources give the same bytes when built in another folder.

    reproducible_test.py --source SRC --build BUILD --preset NAME
                         --target T [--target T ...] --artefact FILE [--artefact FILE ...]

BUILD is SRC/build/NAME, configured with the preset NAME. The test builds
the targets there (configuring again only if the build asks for it),
copies the working tree (without build/ and .git) to a folder of another
name and depth below BUILD, configures the same preset in the copy with
SOURCE_DATE_EPOCH set to the time BUILD was configured with
(BUILD/source-date-epoch; the copy has no git history to read it from),
builds the same targets and compares each artefact (a file below BUILD)
with the copy's. A difference names the artefact and the first differing
offset. The copy is removed when everything matches and kept for a look
otherwise.

--signed-release VERSION (the Windows build; VERSION is the configured
one) then lets the copy's tools/release/make-release build a release in the
copy's build folder as a release owner would, with a throwaway certificate
and key made here: osslsigncode verify (-CAfile the throwaway CA) accepts
the installer and the programs that went into it, and the uninstaller was
signed as well. The certificate's password, given to make-release in
TAMO_SIGN_PASSWORD, reaches no other program: wrappers around the compiler
(the build's compiler launcher), the linker (its linker launcher), makensis
and osslsigncode record their environments, none of which may hold it, and
no file of the build folder or the release holds it either.

The copy's compiler runs hit the shared compiler cache (CCACHE_BASEDIR is
the copy), which is sound here: the objects must not depend on the folder
anyway, and the final links, the strip and the packaging run again.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys


def first_difference(a, b):
    x, y = a.read_bytes(), b.read_bytes()
    for i, (p, q) in enumerate(zip(x, y)):
        if p != q:
            return f"first difference at byte {i} (0x{i:x}): {p:#04x} here, {q:#04x} in the copy"
    return f"sizes differ: {len(x)} here, {len(y)} in the copy"


def build(source, build_dir, preset, targets, env, configure):
    commands = [["cmake", "--preset", preset]] if configure else []
    for command in commands + [["cmake", "--build", build_dir, "--target", *targets]]:
        done = subprocess.run(command, cwd=source, env=env, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"FAIL {' '.join(map(str, command))} in {source}:\n{done.stdout[-4000:]}{done.stderr[-4000:]}")


def cache_value(build_dir, name):
    found = re.search(rf"^{name}:[A-Z]+=(.*)$", (build_dir / "CMakeCache.txt").read_text(), re.M)
    return found.group(1) if found else ""


def recorders(source, build_dir, scratch, env):
    """Wrappers that write their environment into a folder of their own and
    run the real program, put where the build and make-release find them:
    the compiler launcher (before ccache), the linker launcher, makensis
    (the build's cached choices, set again in the build folder) and
    osslsigncode (on make-release's PATH). Gives the folder."""
    log, bin_dir = scratch / "environments", scratch / "recorders"
    log.mkdir()
    bin_dir.mkdir()

    def recorder(kind, program):
        wrapper = bin_dir / kind
        run = f'exec "{program}" "$@"' if program else 'exec "$@"'
        wrapper.write_text(f'#!/bin/sh\ncat /proc/$$/environ > "$(mktemp "{log}/{kind}.XXXXXX")"\n{run}\n')
        wrapper.chmod(0o755)
        return wrapper

    ccache = cache_value(build_dir, "CCACHE_PROGRAM")
    settings = {"CCACHE_PROGRAM": recorder("compiler", "" if ccache.endswith("-NOTFOUND") else ccache),
                "CMAKE_C_LINKER_LAUNCHER": recorder("linker", ""),
                "CMAKE_CXX_LINKER_LAUNCHER": bin_dir / "linker",
                "TAMO_MAKENSIS": recorder("makensis", cache_value(build_dir, "TAMO_MAKENSIS"))}
    (bin_dir / "path").mkdir()
    (bin_dir / "path" / "osslsigncode").symlink_to(recorder("osslsigncode", shutil.which("osslsigncode")))
    done = subprocess.run(["cmake", "-S", source, "-B", build_dir, *[f"-D{k}={v}" for k, v in settings.items()]],
                          env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"FAIL configuring {build_dir} with the recording wrappers:\n{done.stdout[-4000:]}{done.stderr[-4000:]}")
    return log


def signed_release(copy, build_dir, preset, version, scratch):
    """make-release in the copy's build folder with a throwaway certificate;
    the number of failed checks."""
    failures = 0

    def check(ok, what):
        nonlocal failures
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        failures += not ok

    material = scratch / "signing"
    subprocess.run([sys.executable, copy / "tools/test-service/dev_material.py", "code-signing", material],
                   check=True)
    subprocess.run(["minisign", "-G", "-f", "-W", "-p", material / "release.pub", "-s", material / "release.key"],
                   check=True, capture_output=True)
    password = (material / "password").read_text().splitlines()[0]
    env = {k: v for k, v in os.environ.items() if not k.startswith("TAMO_SIGN_")}
    env.update(CCACHE_BASEDIR=str(copy), CCACHE_NOHASHDIR="1")
    log = recorders(copy, build_dir, scratch, env)
    # The password itself in the environment, the way that would leak most.
    env.update(TAMO_SIGN_PKCS12=str(material / "publisher.p12"), TAMO_SIGN_PASSWORD=password,
               TAMO_RELEASE_KEY=str(material / "release.key"),
               PATH=f"{scratch / 'recorders' / 'path'}{os.pathsep}{env.get('PATH', '')}")
    out = scratch / "release"
    before = loader_of(build_dir)
    loader_before = before.read_bytes() if before else None
    made = subprocess.run([copy / "tools/release/make-release", "--version", version, "--base-url",
                           "https://downloads.invalid/tamo", "--out", out, "--build-dir", build_dir, "--preset", preset],
                          env=env, capture_output=True, text=True)
    check(made.returncode == 0, "make-release with a certificate succeeds" +
          ("" if made.returncode == 0 else f" ({made.stdout[-2000:]}{made.stderr[-2000:]})"))

    # Where the password went: only make-release, and osslsigncode through
    # a pipe.
    seen, holders = {}, []
    for record in sorted(log.iterdir()):
        kind = record.name.split(".")[0]
        environment = record.read_bytes()
        seen[kind] = seen.get(kind, 0) + 1
        if password.encode() in environment or b"TAMO_SIGN_PASSWORD" in environment:
            holders.append(record.name)
    check(not holders, f"the password is in the environment of no program of the build ({holders})")
    # osslsigncode: the four signings, and make-release's look for the
    # installer's signature afterwards.
    check(all(seen.get(kind) for kind in ("compiler", "linker", "makensis")) and seen.get("osslsigncode", 0) >= 4,
          f"the compiler, linker, makensis and the four signings were observed ({seen})")
    check(password not in made.stdout + made.stderr, "make-release's output does not show the password")
    holders = [path for folder in (build_dir, out) for path in folder.rglob("*")
               if path.is_file() and not path.is_symlink() and password.encode() in path.read_bytes()]
    check(not holders, f"no file of the build folder or the release holds the password ({holders})")
    signed = re.findall(r"^authenticode-sign: signed (.*)$", made.stdout, re.M)
    # The fourth is the uninstaller, in makensis' temporary file.
    names = sorted(pathlib.Path(p).name for p in signed)
    check(len(names) == 4 and {"tamo.exe", "tamo-tool.exe", f"Tamo_{version}_x64-setup.exe"} <= set(names),
          f"tamo.exe, tamo-tool.exe, the uninstaller and the installer were signed ({names})")
    programs = [out / f"Tamo_{version}_x64-setup.exe",
                build_dir / "packaging/windows/installer-stage/tamo.exe",
                build_dir / "packaging/windows/installer-stage/tamo-tool.exe"]
    for program in programs:
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", material / "ca.pem", "-in", program],
                                  capture_output=True, text=True)
        check(verified.returncode == 0, f"osslsigncode verify accepts {program.name}" +
              ("" if verified.returncode == 0 else f" ({verified.stdout[-600:]}{verified.stderr[-600:]})"))
    # Microsoft's loader goes into the installer from the SDK's folder: after
    # the release, that file is still whole and signed by Microsoft (the chain
    # ends in Microsoft's root, which Debian's store does not hold, so the
    # signer and the digest are read rather than the chain trusted).
    loader = loader_of(build_dir)
    check(loader is not None and loader.read_bytes() == loader_before,
          f"the SDK's WebView2Loader.dll is untouched by the release ({loader})")
    if loader is not None:
        check(signed_by_microsoft(loader), "WebView2Loader.dll carries Microsoft's intact signature")
    return failures


def loader_of(build_dir):
    """Microsoft's WebView2Loader.dll as the build folder's configuration names it."""
    cache = build_dir / "CMakeCache.txt"
    if not cache.is_file():
        return None
    found = re.search(r"^TAMO_WEBVIEW2_SDK:PATH=(.*)$", cache.read_text(), re.M)
    loader = pathlib.Path(found.group(1)) / "build/native/x64/WebView2Loader.dll" if found else None
    return loader if loader and loader.is_file() else None


def signed_by_microsoft(program):
    """Whether the program's Authenticode digest matches its bytes and its
    signer is Microsoft Corporation."""
    shown = subprocess.run(["osslsigncode", "verify", "-in", program], capture_output=True, text=True).stdout
    current = re.search(r"Current message digest\s*:\s*(\S+)", shown)
    calculated = re.search(r"Calculated message digest\s*:\s*(\S+)", shown)
    signer = re.search(r"Signer #0:\s*\n\s*Subject: (.*)", shown)
    return bool(current and calculated and current.group(1) == calculated.group(1) and signer and
                signer.group(1).endswith("/O=Microsoft Corporation/CN=Microsoft Corporation"))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True, type=pathlib.Path)
    p.add_argument("--build", required=True, type=pathlib.Path)
    p.add_argument("--preset", required=True)
    p.add_argument("--target", action="append", required=True)
    p.add_argument("--artefact", action="append", required=True, type=pathlib.Path)
    p.add_argument("--signed-release", metavar="VERSION")
    a = p.parse_args()

    source, build_dir = a.source.resolve(), a.build.resolve()
    if build_dir != source / "build" / a.preset:
        sys.exit(f"FAIL this test compares a preset's build: {build_dir} is not {source / 'build' / a.preset}")

    env = dict(os.environ, CCACHE_NOHASHDIR="1", CCACHE_BASEDIR=str(source))
    env.pop("SOURCE_DATE_EPOCH", None)  # BUILD keeps the time it was configured with
    build(source, build_dir, a.preset, a.target, env, configure=False)
    epoch = (build_dir / "source-date-epoch").read_text().strip()  # as (re)configured by that build

    # Another name and another depth, so that a path that leaks shifts or
    # changes bytes.
    scratch = build_dir / "reproducible-scratch"
    shutil.rmtree(scratch, ignore_errors=True)
    copy = scratch / "elsewhere" / "tamo-source-copy"
    ignored = shutil.ignore_patterns(".git", "__pycache__")
    shutil.copytree(source, copy, symlinks=True,
                    ignore=lambda folder, names: ["build"] + list(ignored(folder, names))
                    if pathlib.Path(folder) == source else ignored(folder, names))
    other_build = copy / "build" / a.preset
    build(copy, other_build, a.preset, a.target,
          dict(env, CCACHE_BASEDIR=str(copy), SOURCE_DATE_EPOCH=epoch), configure=True)

    failures = 0
    for artefact in a.artefact:
        here = artefact.resolve()
        there = other_build / here.relative_to(build_dir)
        if not here.is_file() or not there.is_file():
            print(f"FAIL {here.relative_to(build_dir)}: missing in {'this build' if not here.is_file() else 'the copy'}")
            failures += 1
        elif here.read_bytes() != there.read_bytes():
            print(f"FAIL {here.relative_to(build_dir)} differs: {first_difference(here, there)}")
            failures += 1
        else:
            print(f"ok   {here.relative_to(build_dir)}: {here.stat().st_size} identical bytes")
    if failures:
        print(f"{failures} artefacts differ; the copy stays in {copy} (diffoscope shows where)")
        return 1
    if a.signed_release:
        if signed_release(copy, other_build, a.preset, a.signed_release, scratch):
            print(f"the signed release failed its checks; the copy stays in {copy}")
            return 1
    shutil.rmtree(scratch, ignore_errors=True)
    print("all artefacts identical")
    return 0


if __name__ == "__main__":
    sys.exit(main())
