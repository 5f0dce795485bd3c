#!/usr/bin/env python3
"""Starts the shell N times in a row on the e2e desktop and counts how many
starts got their tray item registered with the status notifier watcher
(run by hand; ./test does not run it).

Each start: the shell is started, the watcher stand-in is polled until the
item is there (or --timeout passes), the shell is ended with SIGTERM and the
item must go away before the next start. A start whose item never comes
keeps its D-Bus traffic (dbus-monitor on the private bus) and the shell's
logs under <build>/bench-e2e/tray-starts/failed-<n>/.

  bench/tray_starts.py [--build build/gtk-e2e] [--starts 200] [--timeout 20]
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402
from e2e_measure import configure_harness, end  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build" / "gtk-e2e"))
    parser.add_argument("--starts", type=int, default=200)
    parser.add_argument("--timeout", type=float, default=20.0)
    args = parser.parse_args()

    configure_harness(pathlib.Path(args.build).resolve())
    world = harness.World("tray-starts")
    world.start()
    registered, failed, times = 0, [], []
    try:
        for n in range(1, args.starts + 1):
            traffic = world.work / "dbus-traffic.log"
            monitor = subprocess.Popen(["stdbuf", "-oL", "dbus-monitor", "--address", world.desktop.env["DBUS_SESSION_BUS_ADDRESS"]],
                                       stdout=open(traffic, "wb"), stderr=subprocess.STDOUT)
            shell = world.shell()
            started = time.monotonic()
            try:
                harness.wait_for(lambda: world.desktop.tray_items(), args.timeout, "the tray item", interval=0.05)
                registered += 1
                times.append(time.monotonic() - started)
            except harness.HarnessError:
                failed.append(n)
                keep = world.work / f"failed-{n}"
                keep.mkdir()
                for path in (traffic, shell.out_path, shell.err_path, world.work / "standins.log"):
                    if path.exists():
                        shutil.copy(path, keep / path.name)
            end(shell.proc)
            harness.stop(monitor)
            harness.wait_for(lambda: not world.desktop.tray_items(), 20, "the tray item to go away")
            world.shells.remove(shell)
            if n % 20 == 0:
                print(f"  {n} starts, {registered} registered", flush=True)
    finally:
        world.stop()

    print(f"{registered} of {args.starts} starts registered their tray item")
    if times:
        times.sort()
        print(f"start to registered: median {times[len(times) // 2]:.2f} s, max {times[-1]:.2f} s")
    if failed:
        print(f"starts without an item: {failed} (traffic and logs in {world.work}/failed-<n>/)")
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
