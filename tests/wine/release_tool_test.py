#!/usr/bin/env python3
"""tools/release/make-release with a throwaway key, and what it wrote as the
shell's update client sees it: served by the local test service
(with_test_service.sh around this script), checked and fetched by tamo-tool
under Wine with the throwaway key as the trusted one.

  release_tool_test.py --work DIR --installer FILE --signed-installer FILE --version V
                        --tool TAMO_TOOL_EXE --emulator WINE_RUN

--installer is unsigned (Authenticode); --signed-installer carries a
signature. A Windows release goes out unsigned only when asked to.
"""

import argparse
import base64
import json
import os
import pathlib
import shutil
import subprocess
import sys

SOURCE = pathlib.Path(__file__).resolve().parents[2]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--work", required=True, type=pathlib.Path)
    p.add_argument("--installer", required=True, type=pathlib.Path)
    p.add_argument("--signed-installer", required=True, type=pathlib.Path)
    p.add_argument("--version", required=True)
    p.add_argument("--tool", required=True)
    p.add_argument("--emulator", required=True)
    a = p.parse_args()

    data = a.work / "data"  # what the test service serves (with_test_service.sh)
    keys = a.work / "keys"
    keys.mkdir(parents=True, exist_ok=True)
    subprocess.run(["minisign", "-G", "-f", "-W", "-p", keys / "release.pub", "-s", keys / "release.key"],
                   check=True, capture_output=True)
    pubkey_b64 = base64.b64encode((keys / "release.pub").read_bytes()).decode()
    (keys / "release.pub.b64").write_text(pubkey_b64)
    linux = a.work / "linux-setup.run"
    linux.write_bytes(b"#!/bin/sh\necho stand-in for the Linux installer\n")

    # The key comes from the environment, as a release machine would hand it over.
    env = {k: v for k, v in os.environ.items() if not k.startswith("TAMO_SIGN_")}
    env["TAMO_RELEASE_KEY"] = str(keys / "release.key")

    def make_release(out, installer, *extra, **more_env):
        given = ["--installer", installer] if installer else ["--build-dir", a.work / "never-built"]
        return subprocess.run([SOURCE / "tools/release/make-release", "--version", a.version, "--base-url",
                               "{{origin}}/pkg/", "--out", out, *given,
                               "--linux-package", linux, "--no-apt", "--notes", "what is new", *extra],
                              env=dict(env, **more_env), capture_output=True, text=True)

    # Authenticode: an unsigned Windows release only when asked for, and said so.
    refused = a.work / "refused"
    shutil.rmtree(refused, ignore_errors=True)
    for name, installer, extra, more_env, succeeds, says in [
        ("a build without a certificate", None, [], {}, False, "no code-signing certificate"),
        ("a build with a missing certificate", None, [], {"TAMO_SIGN_PKCS12": str(a.work / "none.p12")}, False,
         "no PKCS#12 file"),
        ("an unsigned installer", a.installer, [], {}, False, "--unsigned"),
        ("an unsigned installer, a certificate at hand", a.installer, [],
         {"TAMO_SIGN_PKCS12": str(a.work / "any.p12")}, False, "is not Authenticode-signed"),
        ("a signed installer", a.signed_installer, [], {}, True, ""),
        ("an unsigned installer with --unsigned", a.installer, ["--unsigned"], {}, True, "NOT Authenticode-signed"),
    ]:
        made = make_release(refused / "out", installer, *extra, **more_env)
        check((made.returncode == 0) == succeeds and says in made.stderr,
              f"{name}: make-release {'succeeds' if succeeds else 'refuses'} (got {made.returncode}: {made.stderr})")
        check(succeeds or not (refused / "out" / "latest.json").exists(), f"{name}: nothing announced")
        check(not (a.work / "never-built").exists(), f"{name}: nothing built")
        shutil.rmtree(refused, ignore_errors=True)

    made = make_release(data, a.installer, "--unsigned")
    check(made.returncode == 0, f"make-release succeeds: {made.stderr}")
    if made.returncode != 0:
        return 1

    windows_name = f"Tamo_{a.version}_x64-setup.exe"
    linux_name = f"tamo-{a.version}-x86_64-setup.run"
    release = json.loads((data / "latest.json").read_text())
    check(release["version"] == a.version and release["notes"] == "what is new", "version and notes")
    check(sorted(release["platforms"]) == ["linux-x86_64", "windows-x86_64"], "one package per platform")
    for key, name, source in [("windows-x86_64", windows_name, a.installer), ("linux-x86_64", linux_name, linux)]:
        entry = release["platforms"][key]
        check(entry["url"] == "{{origin}}/pkg/" + name, f"{key} url names {name}")
        check((data / name).read_bytes() == source.read_bytes(), f"{key} package is the given file")
        lines = base64.b64decode(entry["signature"]).decode().splitlines()
        check(lines[2] == f"trusted comment: version:{a.version}", f"{key} signature is bound to the version")
        verified = subprocess.run(["minisign", "-V", "-p", keys / "release.pub", "-m", data / name],
                                  capture_output=True)
        check(verified.returncode == 0, f"{key} signature verifies with minisign")

    # The shell's update client, against the served answer: the Windows
    # package is found, fetched and its signature accepted.
    port = os.environ["TAMO_TEST_SERVICE_PORT"]
    fetched = a.work / "fetched.exe"
    done = subprocess.run([a.emulator, a.tool, "fetch-update", "--endpoint",
                           f"https://localhost:{port}/release-file/latest.json",
                           "--pubkey", windows_path(keys / "release.pub.b64"), "--out", windows_path(fetched),
                           "--ca", os.environ["TAMO_TEST_CA_CERT"], "--current-version", "1.0.0",
                           "--target", "windows", "--arch", "x86_64"],
                          capture_output=True, text=True)
    check(done.returncode == 0, f"tamo-tool fetch-update accepts the release: {done.stdout} {done.stderr}")
    check(fetched.is_file() and fetched.read_bytes() == a.installer.read_bytes(), "the fetched package is the installer")

    # A release signed for one version cannot be announced as another.
    release["version"] = "99.0.0"
    (data / "other.json").write_text(json.dumps(release))
    done = subprocess.run([a.emulator, a.tool, "fetch-update", "--endpoint",
                           f"https://localhost:{port}/release-file/other.json",
                           "--pubkey", windows_path(keys / "release.pub.b64"), "--out", windows_path(fetched),
                           "--ca", os.environ["TAMO_TEST_CA_CERT"], "--current-version", "1.0.0",
                           "--target", "windows", "--arch", "x86_64"],
                          capture_output=True, text=True)
    check(done.returncode != 0 and f"signed for version {a.version}" in done.stdout + done.stderr,
          f"a re-announced version is refused: {done.stdout} {done.stderr}")

    print(f"{len(failures)} checks failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
