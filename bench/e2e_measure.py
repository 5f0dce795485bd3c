#!/usr/bin/env python3
"""The shell on a virtual desktop, measured (run by hand; ./test does not run it).

Prints:
  - start to page loaded: from starting the process to the test service
    receiving the hosted page's load report (the app's script has run), for
    the shell, a bare WebKitGTK window (bench/bare_webkit.c, built here) and
    `chromium --app` on the same local page; first run and median of --runs;
  - memory once the page has loaded: resident set (RSS) and proportional set
    (PSS) of the process and of its whole process tree (the web engine's
    helper processes included), for each of the three;
  - the invoke round trip from the page: --calls invocations of a granted
    command one after another (median, 90th and 99th percentile, calls/s).

Uses the e2e harness (tests/e2e/harness.py): Xvfb, openbox, a private D-Bus
session, the stand-ins and the test service on the port of the build's
origin. Needs a development build (./run makes build/gtk-dev, or the preset
gtk-e2e), and for the third figure Debian's chromium (not needed by ./test).

  bench/e2e_measure.py [--build build/gtk-dev] [--runs 5] [--calls 10000]
"""

import argparse
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402


def cache_value(build, name):
    text = (build / "CMakeCache.txt").read_text()
    match = re.search(rf"^{name}:[A-Z]+=(.*)$", text, re.M)
    return match.group(1) if match else ""


def default_pubkey():
    text = (ROOT / "cmake" / "BuiltinConfig.cmake").read_text()
    return re.search(r'TAMO_DEFAULT_UPDATE_PUBKEY\s*\n?\s*"([^"]+)"', text).group(1)


def configure_harness(build):
    origin = cache_value(build, "TAMO_SERVICE_ORIGIN")
    cert = cache_value(build, "TAMO_TEST_CA_CERT")
    if not origin or not cert:
        sys.exit(f"{build} is not a development build (no TAMO_SERVICE_ORIGIN / TAMO_TEST_CA_CERT); "
                 "run ./run once or configure the preset gtk-e2e")
    os.environ.update({
        "TAMO_E2E_SHELL": str(build / "bin" / "tamo"),
        "TAMO_E2E_ORIGIN": origin,
        "TAMO_E2E_CA_CERT": cert,
        "TAMO_E2E_PUBKEY": cache_value(build, "TAMO_UPDATE_PUBKEY") or default_pubkey(),
        "TAMO_E2E_WORK": str(build / "bench-e2e"),
        "TAMO_E2E_GI_PYTHON": os.environ.get("TAMO_E2E_GI_PYTHON", "/usr/bin/python3"),
    })


def build_bare_webkit(out):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"],
                           check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", str(out), str(ROOT / "bench" / "bare_webkit.c"), *flags], check=True)
    return out


# -- processes and memory -------------------------------------------------------
def children_map():
    kids = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = pathlib.Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        kids.setdefault(ppid, []).append(int(entry))
    return kids


def tree(pid):
    kids, out, todo = children_map(), [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out


def memory_kib(pid):
    """(RSS, PSS) in KiB of one process; zeros when it is gone."""
    rss = pss = 0
    try:
        for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Rss:"):
                rss = int(line.split()[1])
            elif line.startswith("Pss:"):
                pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


def memory_of(pid):
    own = memory_kib(pid)
    pids = tree(pid)
    total = [sum(x) for x in zip(*(memory_kib(p) for p in pids))]
    return {"rss": own[0], "pss": own[1], "tree_rss": total[0], "tree_pss": total[1], "processes": len(pids)}


def end(proc):
    """Stops a process we started, and every process it started."""
    pids = tree(proc.pid)
    harness.stop(proc)
    for p in pids[1:]:
        try:
            os.kill(p, 9)
        except OSError:
            pass


# -- the three programs -----------------------------------------------------------
def timed_start(world, command, env, href, settle, quit_fn):
    since = world.service.last_seq()
    started = time.time()
    proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(world.work / "bench-programs.log", "ab"))
    try:
        load = world.service.wait_page_load(since, 90, href=href)
        elapsed = load["time"] - started
        time.sleep(settle)
        memory = memory_of(proc.pid)
    finally:
        quit_fn(proc)
    return elapsed, memory


def shell_quit(world):
    def quit_fn(proc):
        try:
            world.wait_tray()
            world.desktop.click_menu("Выйти")
            proc.wait(20)
        except (harness.HarnessError, subprocess.TimeoutExpired):
            pass
        end(proc)
        harness.wait_for(lambda: not world.desktop.tray_items(), 20, "the tray item to go away")
    return quit_fn


def series(name, runs, one):
    times, memory = [], None
    for _ in range(runs):
        elapsed, memory = one()
        times.append(elapsed)
    return {"name": name, "first": times[0], "median": statistics.median(times),
            "min": min(times), "max": max(times), "all": times, "memory": memory}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build" / "gtk-dev"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--settle", type=float, default=3.0, help="seconds after the load before memory is read")
    args = parser.parse_args()

    build = pathlib.Path(args.build).resolve()
    configure_harness(build)
    world = harness.World("bench")
    bare = build_bare_webkit(world.work / "bare_webkit")
    world.start()
    origin = world.config.origin
    root = origin + "/"
    results = []
    try:
        env = world.desktop.env
        results.append(series("tamo (shell)", args.runs, lambda: timed_start(
            world, [str(world.config.shell)], env, root, args.settle, shell_quit(world))))
        results.append(series("bare WebKitGTK window", args.runs, lambda: timed_start(
            world, [str(bare), root, str(world.config.ca_cert)], env, root, args.settle, end)))
        chromium = shutil.which("chromium")
        if chromium:
            def chromium_once():
                profile = tempfile.mkdtemp(prefix="chromium-", dir=world.work)
                try:
                    return timed_start(world, [
                        chromium, f"--app={root}", "--no-sandbox", "--disable-gpu", "--no-first-run",
                        "--disable-background-networking", "--disable-component-update", "--disable-sync",
                        "--ignore-certificate-errors", "--window-size=1280,820", f"--user-data-dir={profile}",
                    ], env, root, args.settle, end)
                finally:
                    shutil.rmtree(profile, ignore_errors=True)
            results.append(series("chromium --app", args.runs, chromium_once))
        else:
            print("chromium not installed (apt-get install chromium): its figures are left out\n")

        # The invoke round trip, from the bench scenario page.
        since = world.service.last_seq()
        world.service.control(open=f"/e2e/bench?calls={args.calls}")
        shell = world.shell()
        found = harness.wait_for(
            lambda: [r for r in world.service.reports("e2e", since) if r.get("check") in ("roundtrip", "done")],
            max(120, args.calls / 50), "the bench page's figures", interval=0.5)
        world.quit_by_menu(shell)
        roundtrip = next((r["value"] for r in found if r["check"] == "roundtrip"), None)
    finally:
        world.stop()

    load = os.getloadavg()[0]
    print(f"start to page loaded ({args.runs} runs; page {root}; load average {load:.1f} on {os.cpu_count()} CPUs)")
    print(f"  {'program':24} {'first':>8} {'median':>8} {'min':>8} {'max':>8}")
    for r in results:
        runs = " ".join(f"{t:.2f}" for t in r["all"])
        print(f"  {r['name']:24} {r['first']:8.3f} {r['median']:8.3f} {r['min']:8.3f} {r['max']:8.3f}  s  ({runs})")
    print(f"\nmemory {args.settle:.0f} s after the page loaded (last run; MiB)")
    print(f"  {'program':24} {'RSS':>8} {'PSS':>8} {'tree RSS':>9} {'tree PSS':>9} processes")
    for r in results:
        m = r["memory"]
        print(f"  {r['name']:24} {m['rss'] / 1024:8.1f} {m['pss'] / 1024:8.1f} {m['tree_rss'] / 1024:9.1f} "
              f"{m['tree_pss'] / 1024:9.1f} {m['processes']:5}")
    if roundtrip:
        print(f"\ninvoke round trip from the page ({roundtrip['calls']} calls of "
              "plugin:notification|is_permission_granted, one after another)")
        print(f"  median {roundtrip['blockMedianMs']:.3f} ms (timed in blocks of 10 calls; per call, on the "
              f"page's coarse clock: median {roundtrip['medianMs']:.1f} ms, p90 {roundtrip['p90Ms']:.1f} ms, "
              f"p99 {roundtrip['p99Ms']:.1f} ms)")
        print(f"  {roundtrip['callsPerSecond']:.0f} calls/s ({roundtrip['totalMs'] / 1000:.1f} s in all)")
    else:
        print("\ninvoke round trip: the bench page reported no figures")
    return 0


if __name__ == "__main__":
    sys.exit(main())
