#!/usr/bin/env python3
"""How fast the shell comes back by itself (run by hand, or as block (g) of
bench/measure; ./test does not run it). Prints, for --rounds rounds each:

  - service back -> messenger shown, network-change path: the service's page
    fails (it answers 503) while the stand-in NetworkManager says the network
    is down, until the shell's pauses have grown; then the service answers
    again and the network comes back at the same moment; from then to the
    page's load report;
  - service back -> messenger shown, back-off path: the service is stopped, a
    deep link's load fails (connection refused), the window is hidden and the
    shell waits out its pauses; from the service listening again to the
    page's load report (this is mostly the pause that was pending: up to the
    pause's length);
  - service back -> messenger shown, window visible: as the back-off path,
    with the window in front all along (its pauses stay at 4 s at most);
  - web process killed -> page answering again: SIGKILL to the shell's WebKit
    web processes; from the kill to the page's load report.

Times are wall-clock on one machine: the test service stamps each report as
it arrives. Uses the e2e harness (tests/e2e/harness.py) and a development
build (preset gtk-e2e, or build/gtk-dev from ./run).

  bench/recovery_measure.py [--build build/gtk-e2e] [--rounds 3]
"""

import argparse
import os
import pathlib
import signal
import statistics
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import e2e_measure as em  # noqa: E402
from e2e_measure import harness  # noqa: E402


def load():
    return "load " + " ".join(pathlib.Path("/proc/loadavg").read_text().split()[:3])


class Watch:
    """The running shell's trace (what a test build writes where
    TAMO_TEST_ONLY_TRACE says), read line by line as it grows."""

    def __init__(self, shell):
        self.shell = shell

    def lines(self):
        return self.shell.trace().splitlines()

    def wait(self, text, after, timeout=120):
        def found():
            lines = self.lines()
            for i in range(after, len(lines)):
                if text in lines[i]:
                    return i + 1
            return None
        return harness.wait_for(found, timeout, f"the shell to say {text!r}") - 1


def page_time(world, since, href, timeout=120):
    return world.service.wait_page_load(since, timeout=timeout, href=href)["time"]


def network_round(world, watch, n):
    origin = world.config.origin
    href = f"{origin}/?chat=bench-net-{n}"
    world.desktop.network(False)
    world.service.control(fail=503)
    since = world.service.last_seq()
    before = len(watch.lines())
    world.shell(f"tamo://chat/bench-net-{n}").wait(30)
    shown = watch.wait("main shows its own page", before)
    hide(world)
    watch.wait("main tries again in 8000 ms", shown)
    world.service.control(fail="")
    t0 = time.time()
    world.desktop.network(True)
    return page_time(world, since, href) - t0


def hide(world):
    """The window closed (hidden): the pauses grow."""
    world.desktop.close_window(world.main_window())
    world.wait_hidden()


def backoff_round(world, watch, n):
    origin = world.config.origin
    href = f"{origin}/?chat=bench-back-{n}"
    world.service.stop()
    before = len(watch.lines())
    world.shell(f"tamo://chat/bench-back-{n}").wait(30)
    shown = watch.wait("main shows its own page", before)
    hide(world)
    watch.wait("main tries again in 4000 ms", shown)
    world.service.start()
    t0 = time.time()
    return page_time(world, 0, href) - t0


def visible_round(world, watch, n):
    origin = world.config.origin
    href = f"{origin}/?chat=bench-visible-{n}"
    world.service.stop()
    before = len(watch.lines())
    # The hand-over brings the window forward; it stays in front.
    world.shell(f"tamo://chat/bench-visible-{n}").wait(30)
    shown = watch.wait("main shows its own page", before)
    # Past the first pauses, at some moment of a 4 s one.
    second = watch.wait("main tries again in 4000 ms", shown)
    watch.wait("main tries again in 4000 ms", second + 1)
    time.sleep(1.3 * (n % 3))
    world.service.start()
    t0 = time.time()
    return page_time(world, 0, href) - t0


def killed_round(world, watch, shell):
    since = world.service.last_seq()
    lines = watch.lines()
    victims = harness.wait_for(lambda: harness.web_processes(shell), 10, "the shell's web process")
    t0 = time.time()
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    watch.wait("main loads ", len(lines))
    return world.service.wait_page_load(since, timeout=120)["time"] - t0


def measure(world, rounds):
    """Runs the rounds on a started world (service up); returns {name: [seconds]}.
    Each round has a shell of its own: three dead web processes within a
    minute in one shell stop its retries (the burst), by design."""
    root = world.config.origin + "/"
    out = {"network": [], "backoff": [], "visible": [], "killed": []}
    for n in range(rounds):
        since = world.service.last_seq()
        shell = world.shell()
        watch = Watch(shell)
        try:
            world.service.wait_page_load(since, 90, href=root)
            out["killed"].append(killed_round(world, watch, shell))
            out["network"].append(network_round(world, watch, n))
            out["backoff"].append(backoff_round(world, watch, n))
            out["visible"].append(visible_round(world, watch, n))
        finally:
            world.desktop.network(True)
            world.quit_by_menu(shell)
    return out


def report(figures, where):
    names = {
        "network": "service back -> messenger, network path",
        "backoff": "service back -> messenger, back-off path",
        "visible": "service back -> messenger, window visible",
        "killed": "web process killed -> page again",
    }
    print(f"\n(g) recovery, GTK under Xvfb ({where})")
    for key, name in names.items():
        values = figures.get(key) or []
        if not values:
            print(f"  {name:<44} n/a")
            continue
        runs = " ".join(f"{v * 1000:.0f}" for v in values)
        print(f"  {name:<44} median {statistics.median(values) * 1000:7.0f} ms   runs {runs} ms")
    print("  (back-off path, window hidden: the service came back while a 4 s pause had begun; the figure is what "
          "was left of it plus the load)")
    print("  (window visible: the service came back at some moment of a 4 s pause, the longest while visible)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(HERE.parent / "build" / "gtk-e2e"))
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    em.configure_harness(build)
    world = harness.World("recovery-measure").start()
    try:
        figures = measure(world, args.rounds)
    finally:
        world.stop()
    report(figures, load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
