#!/usr/bin/env python3
"""A day in a few minutes: does the GTK shell grow? (run by hand, or as a
row of bench/measure; ./test does not run it).

Drives one shell on the e2e desktop through compressed days. The service
keeps the shell on its soak page (/e2e/soak) whatever address it loads, and
that page, while shown, makes --burst invocations every tick, a notification
every --notify-every ticks and a download every --download-every. Around it,
every cycle:

  - the tray icon is activated twice (the window hides and shows again),
    then a pause of --pause seconds in which the page works (the engine
    holds a hidden page back);
  - every --later-every cycles a later start with a deep link (tamo://chat/…)
    hands over to the running shell and ends;
  - every --outage-every cycles an outage: the service answers 503 to the
    page while a deep link is loaded, the shell shows its own page, the
    service comes back and the shell finds it again by itself;
  - every --kill-every cycles (and no more than once in 31 s: three dead web
    processes within a minute stop the shell's retries, by design) the
    shell's web processes are killed and the page comes back.

The shell's resident memory, the whole process tree's PSS, and the open
files and threads of the shell and of the tree are read every --sample
cycles; after --warmup cycles their growth per thousand cycles is the slope
of a least-squares line through the samples. Then a reference run: a fresh
shell on the same page with nothing to do (burst=0, no tray, no starts) for
as long as the soak took, read at the same moments; its growth is given per
the same time that a thousand cycles took, beside the soak's.

Uses the e2e harness (tests/e2e/harness.py) and a development build (preset
gtk-e2e, or build/gtk-dev from ./run).

  bench/soak.py [--build build/gtk-e2e] [--minutes 4] [--warmup 150] [--sample 50]
                [--burst 20] [--pause 0.1] [--no-reference]
"""

import argparse
import os
import pathlib
import signal
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import e2e_measure as em  # noqa: E402
from e2e_measure import harness  # noqa: E402


def count_dir(path):
    try:
        return len(os.listdir(path))
    except OSError:
        return 0


def threads(pid):
    try:
        for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("Threads:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def name_of(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def sample(pid):
    pids = em.tree(pid)
    rss, _ = em.memory_kib(pid)
    # Which process of the tree grows: the shell, a web process (made again
    # after each kill), the network process or the sandbox's helpers.
    by_name = {}
    for p in pids:
        name = name_of(p)
        by_name[name] = by_name.get(name, 0) + em.memory_kib(p)[1]
    return {
        "pss_by_name": by_name,
        "rss": rss,
        "tree_pss": sum(em.memory_kib(p)[1] for p in pids),
        "fds": count_dir(f"/proc/{pid}/fd"),
        "threads": threads(pid),
        "tree_fds": sum(count_dir(f"/proc/{p}/fd") for p in pids),
        "tree_threads": sum(threads(p) for p in pids),
        "processes": len(pids),
    }


def slope(points):
    """Least-squares slope of (x, y) points; 0 with fewer than two."""
    if len(points) < 2:
        return 0.0
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    den = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / den if den else 0.0


class Soak:
    def __init__(self, world, args):
        self.world = world
        self.args = args
        # A later start or an outage loads the page again every few dozen
        # ticks, so downloads and notifications come every few ticks.
        self.page = (f"/e2e/soak?burst={args.burst}&every=1&notify={args.notify_every}"
                     f"&download={args.download_every}")
        self.last_kill = 0.0
        self.events = {"tray": 0, "later": 0, "outage": 0, "kill": 0, "superseded": 0}

    def soak_reports(self, since):
        return self.world.service.reports("soak", since)

    def wait_page(self, since, timeout=120):
        """The soak page started again after `since`."""
        return harness.wait_for(lambda: [r for r in self.soak_reports(since) if r["check"] == "start"], timeout,
                                "the soak page to start again")

    def deep_link_loaded(self, wait):
        """Whether the deep link's load came; the page's own download
        navigation (a click on an attachment) can supersede a load that is
        still provisional, as it would a user's click: counted, not fatal."""
        try:
            wait()
            return True
        except harness.HarnessError:
            self.events["superseded"] += 1
            return False

    def later_start(self, n):
        since = self.world.service.last_seq()
        self.world.shell(f"tamo://chat/soak-{n}").wait(30)
        if self.deep_link_loaded(lambda: self.wait_page(since, timeout=30)):
            self.events["later"] += 1

    def outage(self, shell, n):
        # The shell tells what it does by itself in its trace (a test
        # build's), not on standard error.
        watch_from = len(shell.trace().splitlines())
        self.world.service.control(fail=503)
        self.world.shell(f"tamo://chat/soak-out-{n}").wait(30)
        shown = self.deep_link_loaded(
            lambda: harness.wait_for(lambda: any("shows its own page" in line
                                                 for line in shell.trace().splitlines()[watch_from:]), 30,
                                     "the shell to show its own page"))
        since = self.world.service.last_seq()
        self.world.service.control(fail="")
        if shown:
            self.wait_page(since)
            self.events["outage"] += 1

    def kill(self, shell):
        since = self.world.service.last_seq()
        victims = harness.wait_for(lambda: harness.web_processes(shell), 10, "the shell's web process")
        for pid in victims:
            os.kill(pid, signal.SIGKILL)
        self.wait_page(since)
        self.last_kill = time.monotonic()
        self.events["kill"] += 1

    def run(self, shell, seconds):
        """Cycles for `seconds`; gives [(cycle, seconds since start, sample)]."""
        args = self.args
        samples = []
        start = time.monotonic()
        cycle = 0
        while time.monotonic() - start < seconds:
            cycle += 1
            # Hidden and shown again: a hidden page is held back by the
            # engine, so the page works in the pause that follows.
            self.world.desktop.tray_activate()
            self.world.desktop.tray_activate()
            self.events["tray"] += 2
            time.sleep(args.pause)
            if cycle % args.later_every == 0:
                self.later_start(cycle)
            if cycle % args.outage_every == 0:
                self.outage(shell, cycle)
            if cycle % args.kill_every == 0 and time.monotonic() - self.last_kill > 31:
                self.kill(shell)
            if cycle % args.sample == 0:
                samples.append((cycle, time.monotonic() - start, sample(shell.proc.pid)))
            if not shell.running():
                raise harness.HarnessError("the shell ended during the soak")
        return samples


def page_counts(world, since):
    """The soak page's own counts, summed over its loads."""
    last = {}
    for r in world.service.reports("soak", since):
        last[r["value"]["loadId"]] = r["value"]
    total = {"loads": len(last), "answered": 0, "failed": 0, "notified": 0, "downloads": 0}
    for v in last.values():
        for k in ("answered", "failed", "notified", "downloads"):
            total[k] += v.get(k, 0)
    return total


def growth(samples, key, x_of, warmup_x):
    points = [(x_of(s), s[2][key]) for s in samples if x_of(s) >= warmup_x]
    return slope(points), points


KEYS = [
    ("rss", "shell RSS", "KiB"),
    ("tree_pss", "tree PSS", "KiB"),
    ("fds", "shell open files", ""),
    ("threads", "shell threads", ""),
    ("tree_fds", "tree open files", ""),
    ("tree_threads", "tree threads", ""),
]


def report(samples, reference, args, events, counts):
    after = [s for s in samples if s[0] >= args.warmup]
    if len(after) < 2:
        print("too few samples after the warm-up: run longer (--minutes) or sample more often (--sample)")
        return
    t0, t1 = after[0][1], after[-1][1]
    c0, c1 = after[0][0], after[-1][0]
    seconds_per_k = (t1 - t0) / (c1 - c0) * 1000
    print(f"\nsoak: {samples[-1][0]} cycles in {samples[-1][1]:.0f} s "
          f"({seconds_per_k:.0f} s per thousand cycles after the warm-up of {args.warmup})")
    print(f"  events: tray {events['tray']}, later starts with a deep link {events['later']}, "
          f"outages {events['outage']}, web processes killed {events['kill']}, "
          f"deep links superseded by the page's download {events['superseded']}")
    print(f"  page: {counts['loads']} loads, invocations answered {counts['answered']}, failed {counts['failed']}, "
          f"notifications {counts['notified']}, downloads {counts['downloads']}")
    print(f"\n  {'per thousand cycles':<22}{'soak':>14}{'reference':>14}   first -> last (soak | reference)")
    for key, name, unit in KEYS:
        soak_slope, points = growth(samples, key, lambda s: s[0], args.warmup)
        soak_k = soak_slope * 1000
        ref_text, ref_span = "n/a", ""
        if reference:
            ref_slope, ref_points = growth(reference, key, lambda s: s[1], t0)
            ref_text = f"{ref_slope * seconds_per_k:+.0f}"
            if ref_points:
                ref_span = f" | {ref_points[0][1]} -> {ref_points[-1][1]}"
        print(f"  {name + (' (' + unit + ')' if unit else ''):<22}{soak_k:>+14.0f}{ref_text:>14}   "
              f"{points[0][1]} -> {points[-1][1]}{ref_span}")
    names = sorted({n for s in after for n in s[2]["pss_by_name"]})
    for name in names:
        points = [(s[0], s[2]["pss_by_name"].get(name, 0)) for s in samples if s[0] >= args.warmup]
        ref_text, ref_span = "n/a", ""
        if reference:
            ref_points = [(s[1], s[2]["pss_by_name"].get(name, 0)) for s in reference if s[1] >= t0]
            ref_text = f"{slope(ref_points) * seconds_per_k:+.0f}"
            ref_span = f" | {ref_points[0][1]} -> {ref_points[-1][1]}" if ref_points else ""
        print(f"  {'PSS ' + name + ' (KiB)':<22}{slope(points) * 1000:>+14.0f}{ref_text:>14}   "
              f"{points[0][1]} -> {points[-1][1]}{ref_span}")
    procs = [s[2]["processes"] for s in after]
    print(f"  processes in the tree: {min(procs)}..{max(procs)}")


def measure(world, args):
    """The soak and its reference on a started world (service up); leaves
    the service as it found it. Gives what report() prints."""
    soak = Soak(world, args)
    try:
        world.service.control(stay=soak.page)
        since = world.service.last_seq()
        shell = world.shell()
        soak.wait_page(since, timeout=90)
        world.wait_tray()
        samples = soak.run(shell, args.minutes * 60)
        counts = page_counts(world, since)
        world.quit_by_menu(shell)

        reference = []
        if not args.no_reference:
            world.service.control(stay="/e2e/soak?burst=0")
            since = world.service.last_seq()
            shell = world.shell()
            soak.wait_page(since, timeout=90)
            start = time.monotonic()
            for cycle, at, _ in samples:
                pause = at - (time.monotonic() - start)
                if pause > 0:
                    time.sleep(pause)
                reference.append((cycle, time.monotonic() - start, sample(shell.proc.pid)))
            world.quit_by_menu(shell)
    finally:
        world.service.control(stay="", fail="")
    return samples, reference, soak.events, counts


def parser():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=str(HERE.parent / "build" / "gtk-e2e"))
    p.add_argument("--minutes", type=float, default=4.0, help="the soak's length; the reference's too")
    p.add_argument("--warmup", type=int, default=150, help="cycles left out of the growth")
    p.add_argument("--sample", type=int, default=50, help="cycles between two readings")
    p.add_argument("--burst", type=int, default=20, help="invocations per tick of the page")
    p.add_argument("--notify-every", type=int, default=5, help="ticks of the page between two notifications")
    p.add_argument("--download-every", type=int, default=25, help="ticks of the page between two downloads")
    p.add_argument("--pause", type=float, default=0.1, help="seconds shown after each hide and show")
    p.add_argument("--later-every", type=int, default=40)
    p.add_argument("--outage-every", type=int, default=150)
    p.add_argument("--kill-every", type=int, default=100)
    p.add_argument("--no-reference", action="store_true")
    return p


def main():
    args = parser().parse_args()
    # Stopped from outside (timeout, kill): still take the desktop down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    em.configure_harness(pathlib.Path(args.build).resolve())
    world = harness.World("soak").start()
    try:
        samples, reference, events, counts = measure(world, args)
    finally:
        world.stop()
    report(samples, reference, args, events, counts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
