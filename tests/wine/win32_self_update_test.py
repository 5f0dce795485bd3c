#!/usr/bin/env python3
"""The shell updates itself under Wine, from the page's request to the new
version running, through the real pieces: the installer of an older release
(A), the release tool, the local test service, the shell's update path and
the installer of the newer release (B), which the shell hands over to.

Run by with_test_service.sh (the service on the port A and B were built for,
trusting the certificate it makes) inside scripts/wine-env.sh's prefix:

  win32_self_update_test.py --work DIR --key SECRET_KEY --old A_SETUP --old-version VA
                            --new B_SETUP --new-version VB --emulator WINE_RUN

A and B trust the public half of SECRET_KEY. The page is the stand-in
runtime's script (tests/wine/stand_in_webview_loader.cpp): it listens for the
progress event, checks, then asks for the install; the record it writes tells
what each page got. The same script runs in A and in the B that replaces it,
so B's answers show that the shell now running is the new one.

A and B are Authenticode-signed with a throwaway certificate
(--code-signing-ca is its CA): osslsigncode accepts both installers and the
tamo.exe and uninstall.exe they install, each naming product and publisher.

Cases: a tampered installer and one signed with another key are refused
with the verification's own texts and change nothing; an installer that
cannot be started ends the shell with status 1 after its clean-up; a good
release replaces A by B, which starts with A's deep link. The time from the
page's install request to B running is printed, not judged.
"""

import argparse
import json
import os
import pathlib
import re
import shutil
import ssl
import struct
import subprocess
import sys
import time
import urllib.request

SOURCE = pathlib.Path(__file__).resolve().parents[2]
RELEASE_TOOL = SOURCE / "tools/release/make-release"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ru.tamoapp.tamo"
SCHEME_KEY = r"HKCU\Software\Classes\tamo"
DEEP_LINK = "tamo://chat/abc"
NO_LONGER_AVAILABLE = "Обновление больше не доступно"
DEADLINE = 120  # seconds for one run of the shell; a hang fails, it is not a measure
# The relaunched shell retries a folder whose installer still runs for about
# two minutes; this only bounds the wait for it.
SWEEP_DEADLINE = 150

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Prefix:
    """The test prefix as the shell's user sees it: folders, registry, programs."""

    def __init__(self, emulator):
        self.emulator = emulator
        self.root = pathlib.Path(os.environ["TAMO_WINE_STATE"]) / "prefix"
        self.local = self.folder("%LOCALAPPDATA%")
        self.temp = self.folder("%TEMP%")
        self.install_dir = self.local / "Programs" / "Tamo"
        self.shortcut = self.folder("%APPDATA%") / "Microsoft/Windows/Start Menu/Programs/Tamo.lnk"

    def run(self, *args, **kw):
        return subprocess.run([self.emulator, *map(str, args)], capture_output=True, text=True,
                              errors="replace", **kw)

    def folder(self, variable):
        shown = self.run("cmd", "/c", "echo " + variable).stdout.strip()
        if not re.match(r"^[A-Za-z]:\\", shown):
            raise RuntimeError(f"Wine gave no folder for {variable}: {shown!r}")
        drive, rest = shown[0].lower(), shown[3:].replace("\\", "/")
        return self.root / f"drive_{drive}" / rest if drive != "z" else pathlib.Path("/" + rest)

    def registry(self, key):
        """{(subkey, name): data} under key, subkeys relative to it ("" for itself)."""
        done = self.run("reg", "query", key, "/s")
        values, current = {}, None
        for line in done.stdout.splitlines():
            if line.upper().startswith("HKEY_"):
                full = line.strip()
                current = full[len(key.replace("HKCU", "HKEY_CURRENT_USER")):].lstrip("\\")
                continue
            m = re.match(r"^\s+(.*?)\s+(REG_\w+)\s*(.*)$", line)
            if m and current is not None:
                name = "" if m.group(1) == "(Default)" else m.group(1)
                values[(current, name)] = m.group(3)
        return values

    def updater_folders(self):
        return sorted(p.name for p in self.temp.glob("Tamo-*-updater-*"))

    def end_shells(self):
        """Ends every running tamo.exe; True when there was one."""
        return self.run("taskkill", "/F", "/IM", "tamo.exe").returncode == 0

    def clear(self):
        """No Tamo installed, nothing left of an earlier run."""
        self.end_shells()
        if (self.install_dir / "uninstall.exe").is_file():
            self.run(self.install_dir / "uninstall.exe", "/S", timeout=120)
        shutil.rmtree(self.install_dir, ignore_errors=True)
        for key in (UNINSTALL_KEY, SCHEME_KEY):
            self.run("reg", "delete", key, "/f")
        for name in self.updater_folders():
            shutil.rmtree(self.temp / name, ignore_errors=True)


def version_text(exe, key):
    """One text of an executable's version resource (StringFileInfo), or None."""
    data = exe.read_bytes()
    at = data.find(key.encode("utf-16-le") + b"\0\0")
    if at < 0:
        return None
    at += len(key) * 2 + 2
    at += -at % 4  # the value starts on a 32-bit boundary
    end = at
    while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le", errors="replace")


def check_published(program, ca_file, description):
    """Authenticode-signed by the release certificate, product and publisher named."""
    verified = subprocess.run(["osslsigncode", "verify", "-CAfile", ca_file, "-in", program],
                              capture_output=True, text=True)
    check(verified.returncode == 0, f"{program.name}: osslsigncode verify accepts its signature "
                                    f"({verified.stdout.strip().splitlines()[-3:]} {verified.stderr.strip()})")
    names = {key: version_text(program, key) for key in ("ProductName", "CompanyName", "FileDescription")}
    check(names["ProductName"] == "Tamo" and names["CompanyName"] and names["FileDescription"] == description,
          f"{program.name}: its version resource names the product and publisher ({names})")


def file_version(exe):
    """The file version of an executable's version resource, as a.b.c.d."""
    data = exe.read_bytes()
    at = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
    if at < 0:
        return None
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


class Service:
    """The local test service: what its update endpoint answers."""

    def __init__(self, root, ca_file):
        self.root = root
        self.context = ssl.create_default_context(cafile=ca_file)

    def offer(self, release_file):
        url = f"{self.root}e2e/control?update=release&release={release_file}"
        with urllib.request.urlopen(url, context=self.context, timeout=30) as answer:
            assert answer.status == 200, f"the service did not take {release_file}"


class Page:
    """The stand-in page's script and the record of what it got."""

    def __init__(self, work, origin):
        self.log = work / "page.log"
        self.script = work / "page.script"
        headers = "Content-Type:application/json Tamo-Callback:1 Tamo-Error:2 Tamo-Invoke-Key:${KEY}"
        ipc = "http://tamoipc.localhost/"
        self.script.write_text(
            f"request POST {ipc}plugin%3Aevent%7Clisten {origin} {headers}"
            ' -- {"event":"tamo-update-progress","handler":3}\n'
            f"request POST {ipc}check_native_update {origin} {headers} -- {{}}\n"
            f"request POST {ipc}install_native_update {origin} {headers} -- {{}}\n")

    def environment(self):
        return dict(os.environ, TAMO_STANDIN_WEBVIEW_LOG=windows_path(self.log),
                    TAMO_STANDIN_WEBVIEW_SCRIPT=windows_path(self.script))

    def records(self):
        if not self.log.is_file():
            return []
        out = []
        for line in self.log.read_text(errors="replace").splitlines():
            try:
                out.append(json.loads(line))
            except ValueError:
                pass  # a line being written
        return out


def runs(records):
    """The record split by web view: one list per shell that made one."""
    out = []
    for r in records:
        if r["event"] == "environment":
            out.append([])
        if out:
            out[-1].append(r)
    return out


def answer(run, command):
    """(callback marker, body) of the page's request for command, or None."""
    for r in run:
        if r["event"] == "response" and r["uri"].endswith("/" + command):
            marker = dict(r["headers"]).get("Tamo-Response")
            return marker, r["body"]
    return None


def progress_events(run):
    found = []
    for r in run:
        if r["event"] == "executeScript" and "tamo-update-progress" in r["script"]:
            found += [json.loads(p) for p in
                      re.findall(r'"event":"tamo-update-progress","id":\d+,"payload":(\{[^{}]*\})', r["script"])]
    return found


def navigations(run):
    return [r["uri"] for r in run if r["event"] == "loaded"]


def make_releases(a, data, keys):
    """The releases the service serves, each folder under data with its latest.json."""
    key = a.key
    other = keys / "other.key"
    subprocess.run(["minisign", "-G", "-f", "-W", "-p", keys / "other.pub", "-s", other], check=True,
                   capture_output=True)

    def release(name, version, installer, signing_key, *extra):
        made = subprocess.run([RELEASE_TOOL, "--version", version, "--base-url", "{{origin}}/pkg/" + name,
                               "--out", data / name, "--installer", installer, "--key", signing_key, *extra],
                              capture_output=True, text=True)
        if made.returncode != 0:
            raise RuntimeError(f"make-release {name}: {made.stdout} {made.stderr}")
        return data / name / f"Tamo_{version}_x64-setup.exe"

    old = release("a", a.old_version, a.old, key)
    new = release("b", a.new_version, a.new, key)
    release("other-key", a.new_version, a.new, other)
    # An "MZ" file is taken for an installer, but the system will not start it.
    broken = keys / "broken.exe"
    broken.write_bytes(b"MZ" + bytes(4094))
    release("broken", a.new_version, broken, key, "--unsigned")  # no program, so no Authenticode signature
    # B's release, its installer changed in one byte after signing.
    tampered = data / "tampered"
    shutil.copytree(data / "b", tampered)
    body = bytearray(new.read_bytes())
    body[len(body) // 2] ^= 0x01
    (tampered / new.name).write_bytes(bytes(body))
    announced = json.loads((tampered / "latest.json").read_text())
    announced["platforms"]["windows-x86_64"]["url"] = "{{origin}}/pkg/tampered/" + new.name
    (tampered / "latest.json").write_text(json.dumps(announced))
    return old, new


def installed_state(prefix):
    files = {p.relative_to(prefix.install_dir).as_posix(): p.read_bytes()
             for p in prefix.install_dir.rglob("*") if p.is_file()}
    return files, prefix.registry(UNINSTALL_KEY), prefix.registry(SCHEME_KEY)


def show_layout(prefix):
    print(f"installed layout ({prefix.install_dir}):")
    for p in sorted(prefix.install_dir.rglob("*")):
        if p.is_file():
            print(f"  {p.relative_to(prefix.install_dir).as_posix()}  {p.stat().st_size} bytes")
    if prefix.shortcut.is_file():
        print(f"  {prefix.shortcut}  {prefix.shortcut.stat().st_size} bytes")
    for key in (UNINSTALL_KEY, SCHEME_KEY):
        for (sub, name), data in sorted(prefix.registry(key).items()):
            where = key + ("\\" + sub if sub else "")
            print(f"  {where}  {name or '(default)'} = {data}")


def start_shell(prefix, page, work, tag):
    with open(work / f"shell-{tag}.out", "wb") as out:  # what the shell writes, for a failing run
        return subprocess.Popen([prefix.emulator, prefix.install_dir / "tamo.exe", DEEP_LINK],
                                env=page.environment(), stdout=out, stderr=subprocess.STDOUT)


def refused_cases(a, prefix, service, page, work, origin):
    """Releases the shell must not install: the page hears why, nothing changes."""
    cases = [
        ("an installer changed in one byte", "tampered", "The signature verification failed", None),
        ("an installer signed with another key", "other-key",
         "The signature was created with a different key than the one provided", None),
        ("an installer the system cannot start", "broken", None, 1),
    ]
    for name, folder, refusal, exit_status in cases:
        print(f"-- {name}", flush=True)
        before = installed_state(prefix)
        folders_before = prefix.updater_folders()
        service.offer(f"{folder}/latest.json")
        page.log.unlink(missing_ok=True)
        shell = start_shell(prefix, page, work, folder)
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline and shell.poll() is None:
            if any(r["event"] == "scriptEnd" for r in page.records()):
                break
            time.sleep(0.05)
        if exit_status is None:
            check(shell.poll() is None, f"{name}: the shell keeps running")
            prefix.end_shells()
        else:
            try:
                shell.wait(timeout=max(1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                prefix.end_shells()
        shell.wait(timeout=60)
        run = (runs(page.records()) or [[]])[0]
        events = progress_events(run)
        check(events and events[-1]["event"] == "finished", f"{name}: the download was reported, to its end")
        got = answer(run, "install_native_update")
        if refusal is not None:
            check(got == ("error", json.dumps(refusal, ensure_ascii=False)),
                  f"{name}: the page hears {refusal!r} (got {got})")
        else:
            check(shell.returncode == exit_status, f"{name}: the shell ends with status {exit_status} "
                                                  f"(got {shell.returncode})")
            check(got is None, f"{name}: the page is not answered (got {got})")
        check(installed_state(prefix) == before, f"{name}: nothing installed or changed")
        check(prefix.updater_folders() == folders_before, f"{name}: no temporary folder left behind "
                                                          f"({prefix.updater_folders()})")


def update_case(a, prefix, service, page, work, origin, new_installer):
    print("-- a signed newer release", flush=True)
    service.offer("b/latest.json")
    # Entries in the temporary folder that are not update folders of ours.
    decoys = ["Other-1.8.0-updater-aB3dE6gH", "Tamo-1.8.0-updater-short", "Tamo-1.8.0-updater-fIlE0000"]
    for name in decoys[:2]:
        (prefix.temp / name).mkdir(exist_ok=True)
        (prefix.temp / name / "keep.txt").write_text("x")
    (prefix.temp / decoys[2]).write_text("x")
    folders_before = prefix.updater_folders()
    page.log.unlink(missing_ok=True)
    started = time.monotonic()
    shell = start_shell(prefix, page, work, "update")
    seen = {}  # what, first seen at
    deadline = started + DEADLINE
    while time.monotonic() < deadline:
        parts = runs(page.records())
        now = time.monotonic()
        if parts and answer(parts[0], "check_native_update"):
            seen.setdefault("install asked", now)  # the script asks at once after the check's answer
        if shell.poll() is not None:
            seen.setdefault("A ended", now)
        if len(parts) > 1:
            seen.setdefault("B's web view", now)
            if answer(parts[1], "install_native_update"):
                seen.setdefault("B's page answered", now)
                break
        time.sleep(0.02)
    if shell.poll() is None:
        prefix.end_shells()
    shell.wait(timeout=60)
    parts = runs(page.records())
    a_run, b_run = (parts + [[], []])[:2]

    check(shell.returncode == 0, f"A ends with status 0 once the installer runs (got {shell.returncode})")
    check(f"{origin}/?chat=abc" in navigations(a_run), "A's page opened the deep link's chat")
    offered = answer(a_run, "check_native_update")
    check(offered is not None and offered[0] == "ok" and
          json.loads(offered[1])["version"] == a.new_version and
          json.loads(offered[1])["currentVersion"] == a.old_version,
          f"A's page is offered {a.new_version} over {a.old_version} (got {offered})")
    events = progress_events(a_run)
    pieces = [e for e in events if e["event"] == "progress"]
    size = new_installer.stat().st_size
    check(pieces and all(e["contentLength"] == size for e in pieces) and pieces[-1]["downloaded"] == size and
          sum(e["chunkLength"] for e in pieces) == size,
          f"A's page follows the download of {size} bytes in {len(pieces)} progress events")
    check(events and events[-1] == {"event": "finished", "chunkLength": 0, "downloaded": 0, "contentLength": None},
          "then one finished event")
    check(answer(a_run, "install_native_update") is None, "A's install request is never answered: A ended")

    check(bool(b_run), "B started with a web view of its own")
    check(f"{origin}/?chat=abc" in navigations(b_run), "B's page opened A's deep link")
    check(answer(b_run, "check_native_update") == ("ok", "null"), "B's page is offered nothing: B is the release")
    check(answer(b_run, "install_native_update") == ("error", json.dumps(NO_LONGER_AVAILABLE, ensure_ascii=False)),
          "B's install request finds no newer release")
    # The installer ran from a temporary folder of A's; B sweeps it away once
    # the installer has ended, and leaves everything else there alone.
    gone_by = time.monotonic() + SWEEP_DEADLINE
    left = [f for f in prefix.updater_folders() if f not in folders_before]
    while left and time.monotonic() < gone_by:
        time.sleep(0.5)
        left = [f for f in prefix.updater_folders() if f not in folders_before]
    check(not left, f"B removed the hand-over's temporary folder ({left})")
    check(sorted(p.name for p in prefix.temp.iterdir() if p.name in decoys) == sorted(decoys),
          "B left the other products' and odd-shaped entries alone")
    check((prefix.temp / "Other-1.8.0-updater-aB3dE6gH" / "keep.txt").is_file(),
          "and what is in them")
    check(prefix.end_shells(), "B is running until the test ends it")
    check(prefix.shortcut.is_file(), "the Start-menu shortcut is still there")
    uninstall = prefix.registry(UNINSTALL_KEY)
    check(uninstall.get(("", "DisplayVersion")) == a.new_version,
          f"the uninstall entry names {a.new_version} (got {uninstall.get(('', 'DisplayVersion'))})")
    check(file_version(prefix.install_dir / "tamo.exe") == a.new_version + ".0",
          f"the installed tamo.exe is version {a.new_version} (got {file_version(prefix.install_dir / 'tamo.exe')})")
    check_published(prefix.install_dir / "tamo.exe", a.code_signing_ca, "Tamo")
    for name in decoys:
        path = prefix.temp / name
        shutil.rmtree(path) if path.is_dir() else path.unlink()
    show_layout(prefix)

    if "install asked" in seen and "B's page answered" in seen:
        after = {what: at - seen["install asked"] for what, at in seen.items()}
        print("time from the page's install request: A ended after %.2f s, B's web view after %.2f s, "
              "B's page answered after %.2f s" % (after.get("A ended", -1), after["B's web view"],
                                                  after["B's page answered"]), flush=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--work", required=True, type=pathlib.Path)
    p.add_argument("--key", required=True, type=pathlib.Path)
    p.add_argument("--old", required=True, type=pathlib.Path)
    p.add_argument("--old-version", required=True)
    p.add_argument("--new", required=True, type=pathlib.Path)
    p.add_argument("--new-version", required=True)
    p.add_argument("--code-signing-ca", required=True, type=pathlib.Path)
    p.add_argument("--emulator", required=True)
    a = p.parse_args()

    for tool in ("minisign", "osslsigncode"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing: scripts/install-deps.sh installs it", file=sys.stderr)
            return 1
    for f in (a.key, a.old, a.new, a.code_signing_ca):
        if not f.is_file():
            print(f"missing {f}: build the wine tier first (makensis makes the installers)", file=sys.stderr)
            return 1

    port = os.environ["TAMO_TEST_SERVICE_PORT"]
    origin = f"https://localhost:{port}"
    ca_file = a.work / "service.pem"
    service = Service(origin + "/", str(ca_file))
    data = a.work / "data"  # what with_test_service.sh's service serves
    keys = a.work / "keys"
    keys.mkdir(parents=True, exist_ok=True)
    old_installer, new_installer = make_releases(a, data, keys)
    verified = subprocess.run(["minisign", "-V", "-p", a.key.with_suffix(".pub"), "-m", old_installer],
                              capture_output=True, text=True)
    check(verified.returncode == 0, "A's release verifies with minisign")
    for installer in (old_installer, new_installer):
        check_published(installer, a.code_signing_ca, "Tamo installer")
    prefix = Prefix(a.emulator)
    prefix.clear()
    page = Page(a.work, origin)
    try:
        installed = prefix.run(old_installer, "/S", timeout=180)
        if not check(installed.returncode == 0, f"A's installer installs silently ({installed.returncode})"):
            return 1
        check(prefix.registry(UNINSTALL_KEY).get(("", "DisplayVersion")) == a.old_version,
              f"the uninstall entry names {a.old_version}")
        check(file_version(prefix.install_dir / "tamo.exe") == a.old_version + ".0",
              f"the installed tamo.exe is version {a.old_version}")
        # The programs the installer wrote keep the signatures they were built with.
        check_published(prefix.install_dir / "tamo.exe", a.code_signing_ca, "Tamo")
        check_published(prefix.install_dir / "uninstall.exe", a.code_signing_ca, "Tamo installer")
        refused_cases(a, prefix, service, page, a.work, origin)
        update_case(a, prefix, service, page, a.work, origin, new_installer)
    finally:
        prefix.clear()
    print(f"{len(failures)} checks failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
