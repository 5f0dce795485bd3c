#!/usr/bin/env python3
"""The figures of bench/measure, in one run on one virtual desktop (bench/measure
builds what it needs and calls this; ./test does not run it).

Each figure is printed beside its reference and the ratio; the machine's
load average goes with every block, since these machines are shared: the
ratios measured in the same run are what to compare.

  (a) a later start with tamo://chat/abc while the shell runs: wall, CPU and
      peak RSS of the later process; inside the running shell, from the later
      start's launch to its arrival on the UI thread, and from there to the
      navigation it asks for (the shell's bench marks, TAMO_BENCH_TRACE);
      the same later start under Wine when a win32 build is given;
  (b) start to page loaded: the shell, a bare WebKitGTK window, chromium --app;
  (c) memory after the load, and after --hidden-minutes hidden in the tray;
  (d) idle, hidden in the tray: the shell process's wake-ups (context
      switches of its own threads) per second and its CPU;
  (e) the stripped shell's size on each target;
  (f) the invoke round trip against the bare engine's custom-scheme POST;
  (g) recovery: the service back -> the messenger shown again (by the
      network coming back, and by the pauses), and a killed web process ->
      the page answering again (bench/recovery_measure.py);
  (h) a day in a few minutes: the growth of the shell's memory, the tree's
      PSS, open files and threads per thousand cycles of hide and show,
      invocations, notifications, downloads, later starts with deep links,
      outages and killed web processes, beside a run without activity
      (bench/soak.py; --soak-minutes 0 leaves it out).
"""

import argparse
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import e2e_measure as em  # noqa: E402
import recovery_measure  # noqa: E402
import soak  # noqa: E402
from e2e_measure import harness  # noqa: E402

MIB = 1024.0
CLK_TCK = os.sysconf("SC_CLK_TCK")


def load():
    return "load " + " ".join(pathlib.Path("/proc/loadavg").read_text().split()[:3])


def ratio(value, reference):
    return f"{value / reference:.2f}x" if value is not None and reference else "n/a"


def row(name, value, unit, reference=None, ref_name="", target=""):
    """One figure: value, reference, ratio, target."""
    text = f"  {name:<34} {value:>9}{unit:<4}"
    if reference is not None:
        text += f" vs {ref_name} {reference}{unit}"
    if target:
        text += f"   target {target}"
    print(text)


def fmt(x, digits=1):
    return "n/a" if x is None else f"{x:.{digits}f}"


# -- the shell process: its threads' context switches and CPU ------------------------
def switches(pid):
    """{thread id: voluntary + involuntary context switches} of the process's threads."""
    out = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            count = 0
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    count += int(line.split()[1])
            out[int(task.name)] = count
        except OSError:
            pass
    return out


def switches_between(before, after):
    """Switches over the interval: threads started meanwhile count from 0; those
    that ended meanwhile are lost (reported as a count beside the figure)."""
    total = sum(n - before.get(tid, 0) for tid, n in after.items())
    return total, len(set(after) - set(before)), len(set(before) - set(after))


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK  # utime, stime


def thread_names(pid):
    names = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
        except OSError:
            continue
        names[name] = names.get(name, 0) + 1
    return names


def marks(log, since_ns):
    """The shell's bench marks at or after since_ns: [(what, ns)]."""
    out = []
    for line in pathlib.Path(log).read_text(errors="replace").splitlines():
        m = re.match(r"tamo-bench (\S+) (\d+)$", line)
        if m and int(m.group(2)) >= since_ns:
            out.append((m.group(1), int(m.group(2))))
    return out


# -- (a) later starts ------------------------------------------------------------------
def later_starts(command, count, env, pause, log=None):
    """Times `count` starts of `command`; with the running shell's log, also the
    launch -> hand-over -> navigation steps inside it."""
    wall, cpu, rss, arrive, navigate = [], [], [], [], []
    with tempfile.TemporaryDirectory() as tmp:
        rss_file = pathlib.Path(tmp) / "rss"
        for _ in range(count):
            t0 = time.monotonic_ns()
            p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", str(rss_file), *command], env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, _, ru = os.wait4(p.pid, 0)
            wall.append((time.monotonic_ns() - t0) / 1e6)
            cpu.append((ru.ru_utime + ru.ru_stime) * 1000)
            rss.append(int(rss_file.read_text().split()[-1]) / MIB)
            if log is not None:
                time.sleep(pause)
                seen = marks(log, t0)
                h = next((ns for what, ns in seen if what == "handover"), None)
                n = next((ns for what, ns in seen if what == "navigate"), None)
                if h is not None:
                    arrive.append((h - t0) / 1e6)
                if h is not None and n is not None:
                    navigate.append((n - h) / 1e6)
            else:
                time.sleep(pause)
    med = lambda v: statistics.median(v) if v else None  # noqa: E731
    return {"wall": med(wall), "cpu": med(cpu), "rss": med(rss), "arrive": med(arrive),
            "navigate": med(navigate), "count": count}


def wine_later_start(win32, count):
    """The later start under Wine, in the win32 build's own Wine environment."""
    exe = win32 / "bin" / "tamo.exe"
    if not exe.exists():
        return None, f"n/a ({exe} not built)"
    code = (f"import sys; sys.path.insert(0, {str(HERE)!r}); import measure, os, time, subprocess\n"
            f"first = subprocess.Popen(['wine', {str(exe)!r}], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
            "time.sleep(8)\n"
            f"r = measure.later_starts(['wine', {str(exe)!r}, 'tamo://chat/abc'], {count}, dict(os.environ), 0.3)\n"
            "print('RESULT', r['wall'], r['cpu'], r['rss'], first.poll() is None)\n"
            "first.kill()\n")
    out = subprocess.run([str(HERE.parent / "scripts" / "wine-env.sh"), str(win32), sys.executable, "-c", code],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
    m = re.search(r"RESULT (\S+) (\S+) (\S+) (\S+)", out.stdout)
    if not m:
        return None, "n/a (the Wine run failed: " + out.stdout.strip().splitlines()[-1][:120] + ")"
    return {"wall": float(m.group(1)), "cpu": float(m.group(2)), "rss": float(m.group(3)),
            "first_alive": m.group(4) == "True"}, ""


# -- (e) sizes ------------------------------------------------------------------------------
def stripped_size(path, strip):
    with tempfile.TemporaryDirectory() as tmp:
        out = pathlib.Path(tmp) / path.name
        subprocess.run([strip, "-o", str(out), str(path)], check=True)
        return out.stat().st_size


def roundtrip_pair(world, bare, calls):
    """The invoke round trip of the shell's page (/e2e/bench), then the bare
    engine's custom-scheme POST (bare_webkit --roundtrip): the page figures
    of each, or None."""
    since = world.service.last_seq()
    world.service.control(open=f"/e2e/bench?calls={calls}")
    shell = world.shell()
    found = harness.wait_for(
        lambda: [r for r in world.service.reports("e2e", since) if r.get("check") in ("roundtrip", "done")],
        max(120, calls / 50), "the bench page's figures", interval=0.5)
    world.quit_by_menu(shell)
    world.service.control(open="/")
    shell_rt = next((r["value"] for r in found if r["check"] == "roundtrip"), None)
    def bare_once(sandbox):
        env = dict(world.desktop.env, BARE_WEBKIT_SANDBOX="1" if sandbox else "0")
        out = subprocess.run([str(bare), "--roundtrip", str(calls), world.config.origin], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=300)
        return json.loads(out.stdout.strip().splitlines()[-1]) if out.stdout.strip() else None
    bare_rt = bare_once(False)
    # The shell runs its web process in the engine's sandbox; this is the
    # engine's floor with the same setting.
    bare_rt["sandboxed"] = bare_once(True) if bare_rt else None
    return shell_rt, bare_rt


def print_roundtrip(calls, shell_rt, bare_rt, load_text):
    print(f"\n(f) invoke round trip, {calls} calls one after another ({load_text})")
    if shell_rt and bare_rt and "blockMedianMs" in bare_rt:
        row("tamo (median per call)", fmt(shell_rt["blockMedianMs"], 3), " ms",
            fmt(bare_rt["blockMedianMs"], 3), "bare custom-scheme POST")
        print(f"  {'ratio':<34} {ratio(shell_rt['blockMedianMs'], bare_rt['blockMedianMs']):>9}     target <= 1.2x")
        row("tamo calls/s", fmt(shell_rt["callsPerSecond"], 0), "", fmt(bare_rt["callsPerSecond"], 0), "bare")
        boxed = bare_rt.get("sandboxed")
        if boxed and "blockMedianMs" in boxed:
            row("bare, web process sandboxed", fmt(boxed["blockMedianMs"], 3), " ms")
            print(f"  {'ratio vs sandboxed bare (as tamo)':<34} "
                  f"{ratio(shell_rt['blockMedianMs'], boxed['blockMedianMs']):>9}")
    else:
        print(f"  n/a (shell {shell_rt}, bare {bare_rt})")


def only_roundtrip(world, bare, args):
    """--only-roundtrip: block (f) alone, --pairs times (shell, then bare, then
    bare with its web process sandboxed like the shell's),
    each pair's ratio with the load average when it ended."""
    world.start()
    try:
        pairs = []
        for _ in range(args.pairs):
            shell_rt, bare_rt = roundtrip_pair(world, bare, args.calls)
            pairs.append((shell_rt, bare_rt, load()))
    finally:
        world.stop()
    for shell_rt, bare_rt, load_text in pairs:
        print_roundtrip(args.calls, shell_rt, bare_rt, load_text)
    ratios = [s["blockMedianMs"] / b["blockMedianMs"] for s, b, _ in pairs
              if s and b and "blockMedianMs" in b and b["blockMedianMs"]]
    boxed = [s["blockMedianMs"] / b["sandboxed"]["blockMedianMs"] for s, b, _ in pairs
             if s and b and b.get("sandboxed") and b["sandboxed"].get("blockMedianMs")]
    if len(ratios) > 1:
        print(f"\n  ratios of the {len(ratios)} pairs: " + " ".join(f"{r:.2f}x" for r in ratios) +
              f"; median {statistics.median(ratios):.2f}x")
    if len(boxed) > 1:
        print("  against the sandboxed bare engine: " + " ".join(f"{r:.2f}x" for r in boxed) +
              f"; median {statistics.median(boxed):.2f}x")
    print(f"\n{load()}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--win32", default="", help="a win32 release build folder (Wine figure and size)")
    parser.add_argument("--gtk-release", default="",
                        help="a gtk release build folder for the size row (default: --build)")
    parser.add_argument("--runs", type=int, default=5, help="starts of each program for (b)")
    parser.add_argument("--later-runs", type=int, default=10)
    parser.add_argument("--calls", type=int, default=2000)
    parser.add_argument("--idle-seconds", type=int, default=60)
    parser.add_argument("--hidden-minutes", type=float, default=1.0)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--recovery-rounds", type=int, default=3, help="rounds of each recovery figure (g)")
    parser.add_argument("--soak-minutes", type=float, default=2.0, help="length of (h) and of its reference")
    parser.add_argument("--only-roundtrip", action="store_true", help="block (f) alone")
    parser.add_argument("--pairs", type=int, default=1, help="with --only-roundtrip: shell/bare pairs to run")
    args = parser.parse_args()

    build = pathlib.Path(args.build).resolve()
    win32 = pathlib.Path(args.win32).resolve() if args.win32 else None
    em.configure_harness(build)
    world = harness.World("measure")
    bare = em.build_bare_webkit(world.work / "bare_webkit")
    chromium = shutil.which("chromium")
    print(f"bench/measure  {time.strftime('%Y-%m-%d %H:%M:%S')}  {os.cpu_count()} CPUs  {load()}  "
          f"build {build.name}")
    if args.only_roundtrip:
        return only_roundtrip(world, bare, args)
    world.start()
    root = world.config.origin + "/"
    env = world.desktop.env
    results = {}
    try:
        # (b) start to page loaded, and (c) memory once loaded.
        results["shell"] = em.series("tamo", args.runs, lambda: em.timed_start(
            world, [str(world.config.shell)], env, root, args.settle, em.shell_quit(world)))
        results["bare"] = em.series("bare", args.runs, lambda: em.timed_start(
            world, [str(bare), root, str(world.config.ca_cert)], env, root, args.settle, em.end))
        if chromium:
            def chromium_once():
                profile = tempfile.mkdtemp(prefix="chromium-", dir=world.work)
                try:
                    return em.timed_start(world, [
                        chromium, f"--app={root}", "--no-sandbox", "--disable-gpu", "--no-first-run",
                        "--disable-background-networking", "--disable-component-update", "--disable-sync",
                        "--ignore-certificate-errors", "--window-size=1280,820", f"--user-data-dir={profile}",
                    ], env, root, args.settle, em.end)
                finally:
                    shutil.rmtree(profile, ignore_errors=True)
            results["chromium"] = em.series("chromium", args.runs, chromium_once)
        load_b = load()

        # One long-lived shell: memory after load, then hidden in the tray.
        since = world.service.last_seq()
        spawned = time.monotonic_ns()
        shell = world.shell()
        load_seen = world.service.wait_page_load(since, 90, href=root)
        loaded_ns = time.monotonic_ns()
        steps = dict((what, (ns - spawned) / 1e6) for what, ns in reversed(marks(shell.err_path, spawned)))
        steps["load report seen"] = (loaded_ns - spawned) / 1e6
        del load_seen
        time.sleep(args.settle)
        mem_loaded = em.memory_of(shell.proc.pid)
        world.desktop.close_window(world.main_window())
        world.wait_hidden()
        hidden_at = time.monotonic()
        time.sleep(3)
        pid = shell.proc.pid
        sw0, cpu0, t0 = switches(pid), cpu_seconds(pid), time.monotonic()
        time.sleep(args.idle_seconds)
        sw1, cpu1, t1 = switches(pid), cpu_seconds(pid), time.monotonic()
        count, born, ended = switches_between(sw0, sw1)
        idle = {"wakeups": count / (t1 - t0), "cpu": (cpu1 - cpu0) / (t1 - t0) * 100,
                "seconds": t1 - t0, "threads": thread_names(pid), "born": born, "ended": ended}
        load_d = load()
        left = args.hidden_minutes * 60 - (time.monotonic() - hidden_at)
        if left > 0:
            time.sleep(left)
        mem_hidden = em.memory_of(pid)
        hidden_for = (time.monotonic() - hidden_at) / 60

        # (a) later starts with a deep link, handed over to this shell.
        later = later_starts([str(world.config.shell), "tamo://chat/abc"], args.later_runs, env, 1.0,
                             log=shell.err_path)
        load_a = load()
        world.quit_by_menu(shell)

        # (f) the invoke round trip, the shell's and the bare engine's.
        shell_rt, bare_rt = roundtrip_pair(world, bare, args.calls)
        load_f = load()

        # (g) recovery: the service stopped and started, the network's word,
        # a web process killed.
        recovery = recovery_measure.measure(world, args.recovery_rounds)
        load_g = load()

        # (h) the soak, beside a run without activity.
        soaked = None
        if args.soak_minutes > 0:
            soak_args = soak.parser().parse_args(["--minutes", str(args.soak_minutes)])
            soaked = soak.measure(world, soak_args)
        load_h = load()
    finally:
        world.stop()

    wine, wine_note = (None, "n/a (no win32 build given)")
    if win32 is not None:
        wine, wine_note = wine_later_start(win32, min(args.later_runs, 5))

    # -- the report ---------------------------------------------------------------------
    print(f"\n(a) later start with tamo://chat/abc while the shell runs (median of {later['count']}; {load_a})")
    row("GTK wall", fmt(later["wall"]), " ms", target="<= 50 ms")
    row("GTK CPU (user+sys)", fmt(later["cpu"]), " ms", target="<= 40 ms")
    row("GTK peak RSS", fmt(later["rss"]), " MiB", target="<= 20 MiB")
    row("launch -> hand-over on UI thread", fmt(later["arrive"]), " ms")
    row("hand-over -> navigation requested", fmt(later["navigate"], 2), " ms")
    if wine:
        row("Wine wall (report only)", fmt(wine["wall"]), " ms")
        row("Wine CPU (report only)", fmt(wine["cpu"]), " ms")
        row("Wine peak RSS (report only)", fmt(wine["rss"]), " MiB")
        if not wine["first_alive"]:
            print("  (the first Wine instance had ended: the figures are of first starts)")
    else:
        print(f"  Wine: {wine_note}")

    s, b, c = results["shell"], results["bare"], results.get("chromium")
    print(f"\n(b) start to page loaded, median of {args.runs} ({load_b})")
    row("tamo", fmt(s["median"] * 1000, 0), " ms", fmt(b["median"] * 1000, 0), "bare WebKitGTK")
    print(f"  {'ratio tamo / bare WebKitGTK':<34} {ratio(s['median'], b['median']):>9}     target <= 1.0x")
    if c:
        row("chromium --app", fmt(c["median"] * 1000, 0), " ms")
        print(f"  {'ratio tamo / chromium --app':<34} {ratio(s['median'], c['median']):>9}     target <= 0.7x")
    else:
        print("  chromium --app: n/a (chromium not installed)")
    for r in [s, b] + ([c] if c else []):
        print(f"    {r['name']:<10} runs " + " ".join(f"{t * 1000:.0f}" for t in r["all"]) + " ms")
    print("  inside one more start (ms from launch; run = the module's entry, setup = window made and first")
    print("  navigation asked for): " + ", ".join(f"{k} {steps[k]:.0f}" for k in ("run", "loop", "setup", "setup-done", "load report seen")
                                                  if k in steps))

    print(f"\n(c) memory (MiB; {load_b})")
    print(f"  {'':<34} {'RSS':>8} {'PSS':>8} {'tree RSS':>9} {'tree PSS':>9} procs")
    def mem_row(name, m):
        print(f"  {name:<34} {m['rss'] / MIB:8.1f} {m['pss'] / MIB:8.1f} {m['tree_rss'] / MIB:9.1f} "
              f"{m['tree_pss'] / MIB:9.1f} {m['processes']:5}")
    mem_row(f"tamo, {args.settle:.0f} s after load (start runs)", s["memory"])
    mem_row("bare WebKitGTK, after load", b["memory"])
    if c:
        mem_row("chromium --app, after load", c["memory"])
    mem_row("tamo long-lived, after load", mem_loaded)
    mem_row(f"tamo after {hidden_for:.1f} min hidden in the tray", mem_hidden)
    if c:
        print(f"  {'ratio tree PSS tamo / chromium':<34} {ratio(s['memory']['tree_pss'], c['memory']['tree_pss']):>9}"
              "     target <= 0.8x")
    else:
        print("  tree PSS vs chromium: n/a (chromium not installed)")
    print(f"  10 min hidden: {'run' if args.hidden_minutes >= 10 else 'not run'} (--hidden-minutes)")

    print(f"\n(d) idle, hidden in the tray for {idle['seconds']:.0f} s ({load_d})")
    row("shell process wake-ups", fmt(idle["wakeups"], 2), " /s")
    row("shell process CPU", fmt(idle["cpu"], 3), " %")
    print(f"  threads started / ended during it: {idle['born']} / {idle['ended']} (an ended thread's switches are not counted)")
    print("  threads: " + ", ".join(f"{n}" + (f" x{k}" if k > 1 else "") for n, k in sorted(idle["threads"].items())))

    print("\n(e) stripped size")
    # The product build when given: --build may carry the bench marks and a
    # test certificate, which the shipped files do not.
    sized = pathlib.Path(args.gtk_release).resolve() if args.gtk_release else build
    gtk = stripped_size(sized / "bin" / "tamo", "strip") + stripped_size(
        sized / "lib" / "tamo" / "libtamo-shell.so", "strip")
    print(f"  {'GTK launcher + libtamo-shell.so':<34} {gtk / 1e6:>9.2f} MB  vs 3 MB  {gtk / 3e6:.2f}x   target <= 1.0x"
          f"   ({sized.name})")
    exe = win32 / "bin" / "tamo.exe" if win32 else None
    if exe and exe.exists():
        w = stripped_size(exe, "x86_64-w64-mingw32-strip")
        print(f"  {'Windows tamo.exe (static runtime)':<34} {w / 1e6:>9.2f} MB  vs 3 MB  {w / 3e6:.2f}x   target <= 1.0x")
    else:
        print("  Windows tamo.exe: n/a (no win32 build)")

    print_roundtrip(args.calls, shell_rt, bare_rt, load_f)
    recovery_measure.report(recovery, load_g)
    print(f"\n(h) a day in {args.soak_minutes:g} minutes, GTK under Xvfb ({load_h})")
    if soaked:
        soak.report(soaked[0], soaked[1], soak_args, soaked[2], soaked[3])
    else:
        print("  not run (--soak-minutes 0)")
    print(f"\n{load()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
