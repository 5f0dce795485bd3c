#!/usr/bin/env python3
"""bench/soak.py's shorter sibling for tamo.exe under Wine, beside the
stand-in WebView2 runtime (run by hand; ./test does not run it).

The stand-in plays a page script (tests/wine/stand_in_webview_loader.cpp)
made here: every cycle --burst invocations over the IPC protocol and a
notification; every 10th cycle a navigation of the page that fails (the
shell shows its own page and finds the service again after its pause) and
every 50th a dead render process; a later start with a deep link hands over
every --later-seconds. Every --sample-seconds the shell process is read:
from Linux its resident memory, open files and threads (Wine's process),
and from inside Wine its handle count and USER and GDI object counts
(bench/process_counts.cpp; Wine answers no USER or GDI count: "n/a").
Then a reference run: the same shell with a script that only waits, for
as long, read at the same moments. Growth is the least-squares slope per
thousand cycles (the reference's per the time a thousand cycles took).

Run inside the Wine test environment of a win32 build that has the shell
beside the stand-in and the counting helper:

  cmake --build build/win32-ci --target tamo_beside_stand_in_webview tamo-process-counts
  scripts/wine-env.sh build/win32-ci python3 bench/soak_wine.py --build build/win32-ci [--minutes 3]
"""

import argparse
import json
import os
import pathlib
import re
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from soak import slope  # noqa: E402

IPC = "http://tamoipc.localhost/"


def cache_value(build, name):
    match = re.search(rf"^{name}:[A-Z]+=(.*)$", (build / "CMakeCache.txt").read_text(), re.M)
    return match.group(1) if match else ""


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def request(origin, command, body="{}"):
    escaped = command.replace(":", "%3A").replace("|", "%7C")
    return (f"request POST {IPC}{escaped} {origin} Content-Type:application/json Tamo-Callback:1 "
            f"Tamo-Error:2 Tamo-Invoke-Key:${{KEY}} -- {body}\n")


def soak_script(origin, cycles, burst):
    lines = []
    for n in range(1, cycles + 1):
        lines.extend(request(origin, "plugin:notification|is_permission_granted") for _ in range(burst))
        lines.append(request(origin, "plugin:notification|notify",
                             '{"options":{"title":"Soak\\s%d","body":"tick\\s%d"}}' % (n, n)))
        if n % 10 == 0:
            lines.append("navigation-fails SERVER_UNREACHABLE\n")
            lines.append(f"navigate {origin}/?chat=soak{n} user\n")
        if n % 50 == 0:
            lines.append("process-failed render\n")
        lines.append("wait 20\n")
    return "".join(lines)


def wine_process(name):
    """The Linux pid of the oldest Wine process running `name`."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmd = (entry / "cmdline").read_bytes().split(b"\0")
            started = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[19])
        except (OSError, IndexError, ValueError):
            continue
        if cmd and cmd[0].decode(errors="replace").lower().endswith(name):
            found.append((started, int(entry.name)))
    return min(found)[1] if found else None


def linux_side(pid):
    out = {"rss": 0, "fds": 0, "threads": 0}
    try:
        for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                out["rss"] = int(line.split()[1])
            elif line.startswith("Threads:"):
                out["threads"] = int(line.split()[1])
        out["fds"] = len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        pass
    return out


def windows_side(counter):
    done = subprocess.run(["wine", str(counter), "tamo.exe"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, timeout=60)
    try:
        return json.loads(done.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return {"handles": None, "user": None, "gdi": None}


def script_ended(log):
    try:
        with open(log, "rb") as f:
            return any(line.startswith(b'{"event":"scriptEnd"') for line in f)
    except OSError:
        return False


def cycles_done(log, burst):
    try:
        with open(log, "rb") as f:
            answered = sum(1 for line in f if line.startswith(b'{"event":"response"'))
    except OSError:
        return 0
    return answered // (burst + 1)


def run(build, shell, counter, script_text, seconds, burst, later_seconds, at=None):
    """One shell for `seconds` (or at the moments `at`); gives [(cycles, t, sample)]."""
    work = build / "bench-soak"
    work.mkdir(exist_ok=True)
    script, log = work / "soak.script", work / "soak.log"
    script.write_text(script_text, encoding="utf-8")
    if log.exists():
        log.unlink()
    env = dict(os.environ, TAMO_STANDIN_WEBVIEW_SCRIPT=windows_path(script),
               TAMO_STANDIN_WEBVIEW_LOG=windows_path(log))
    proc = subprocess.Popen(["wine", str(shell)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    samples = []
    try:
        deadline = time.monotonic() + 60
        while wine_process("tamo.exe") is None and time.monotonic() < deadline:
            time.sleep(0.5)
        pid = wine_process("tamo.exe")
        if pid is None:
            raise RuntimeError("tamo.exe did not start")
        time.sleep(5)
        start = time.monotonic()
        last_later, n = start, 0
        moments = list(at) if at is not None else None
        while True:
            now = time.monotonic() - start
            if moments is not None:
                if not moments:
                    break
                pause = moments[0] - now
                if pause > 0:
                    time.sleep(pause)
                moments.pop(0)
            elif now >= seconds:
                break
            else:
                time.sleep(10)
            if later_seconds and time.monotonic() - last_later >= later_seconds:
                n += 1
                subprocess.run(["wine", str(shell), f"tamo://chat/soak-later-{n}"], env=env, timeout=60,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                last_later = time.monotonic()
            reading = dict(linux_side(pid), **windows_side(counter))
            samples.append((cycles_done(log, burst), time.monotonic() - start, reading))
            if proc.poll() is not None:
                raise RuntimeError("tamo.exe ended during the soak")
    finally:
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        proc.wait(30)
    return samples


KEYS = [("rss", "RSS (KiB)"), ("fds", "open files (Linux)"), ("threads", "threads"),
        ("handles", "handles"), ("user", "USER objects"), ("gdi", "GDI objects")]


def report(samples, reference, warmup):
    after = [s for s in samples if s[0] >= warmup]
    if len(after) < 2 or after[-1][0] == after[0][0]:
        print("too few samples after the warm-up: run longer")
        return
    seconds_per_k = (after[-1][1] - after[0][1]) / (after[-1][0] - after[0][0]) * 1000
    print(f"\nWine soak: {samples[-1][0]} cycles in {samples[-1][1]:.0f} s "
          f"({seconds_per_k:.0f} s per thousand cycles after the warm-up of {warmup})")
    print(f"  {'per thousand cycles':<22}{'soak':>12}{'reference':>12}   first -> last (soak | reference)")
    for key, name in KEYS:
        points = [(s[0], s[2][key]) for s in after if s[2].get(key) is not None]
        ref = [(s[1], s[2][key]) for s in reference if s[1] >= after[0][1] and s[2].get(key) is not None]
        if len(points) < 2:
            print(f"  {name:<22}{'n/a':>12}{'n/a':>12}   (not known here)")
            continue
        ref_text = f"{slope(ref) * seconds_per_k:+.0f}" if len(ref) >= 2 else "n/a"
        ref_span = f" | {ref[0][1]} -> {ref[-1][1]}" if ref else ""
        print(f"  {name:<22}{slope(points) * 1000:>+12.0f}{ref_text:>12}   {points[0][1]} -> {points[-1][1]}{ref_span}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(HERE.parent / "build" / "win32-ci"))
    parser.add_argument("--minutes", type=float, default=3.0)
    parser.add_argument("--burst", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=100, help="cycles left out of the growth")
    parser.add_argument("--later-seconds", type=float, default=30)
    parser.add_argument("--max-rate", type=float, default=20, help="cycles per second the script is made for")
    parser.add_argument("--no-reference", action="store_true")
    args = parser.parse_args()
    if "WINEPREFIX" not in os.environ:
        sys.exit("run inside scripts/wine-env.sh BUILD_DIR")
    build = pathlib.Path(args.build).resolve()
    shell = build / "tests" / "wine" / "with-loader" / "tamo.exe"
    counter = build / "bench" / "tamo-process-counts.exe"
    for needed in (shell, counter):
        if not needed.exists():
            sys.exit(f"{needed} is missing: build tamo_beside_stand_in_webview and tamo-process-counts")
    origin = cache_value(build, "TAMO_SERVICE_ORIGIN") or "https://chat.tamoapp.ru"
    # The stand-in reads its whole script into the shell's process before
    # it starts: enough cycles for the run at a rate well above what this
    # machine reaches, not an endless script (100,000 cycles are 400 MB).
    cycles = max(1000, int(args.minutes * 60 * args.max_rate))
    samples = run(build, shell, counter, soak_script(origin, cycles, args.burst), args.minutes * 60, args.burst,
                  args.later_seconds)
    if script_ended(build / "bench-soak" / "soak.log"):
        print(f"the script's {cycles} cycles ran out before the end: the last samples are idle "
              "(raise --max-rate)")
    reference = []
    if not args.no_reference:
        reference = run(build, shell, counter, "wait 3600000\n", 0, args.burst, 0, at=[s[1] for s in samples])
    report(samples, reference, args.warmup)
    return 0


if __name__ == "__main__":
    sys.exit(main())
