#!/usr/bin/env python3
"""The GTK shell under load, on the e2e desktop (run by hand; ./test does not
run it). Prints:
  - page invocations: --calls invocations one after another, then
    --concurrent at once, --rounds times, from the scenario page /e2e/load
    through the IPC transport; how many were answered, and the shell
    process's resident memory (RSS) before the first round and after each;
    then the same rounds of the same POSTs to a custom scheme of a bare
    WebKitGTK window (bench/bare_webkit.c --load) and its process's RSS at
    the same points, beside the shell's (--no-bare leaves it out);
  - later starts: --later simultaneous starts with a deep link each while
    the shell runs; how many ended with status 0, how many shell processes
    were left, and how many of the chat pages the running shell asked the
    test service for.

  bench/load_measure.py [--build build/gtk-e2e] [--calls 10000] [--concurrent 1000] [--rounds 3] [--later 20]
                        [--no-bare] [--no-later]
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402
from e2e_measure import build_bare_webkit, configure_harness, memory_kib  # noqa: E402

REST_MS = 4000  # the page rests this long between rounds; memory is read then


def mib(kib):
    return kib / 1024


def invocations(world, args):
    since = world.service.last_seq()
    world.service.control(open=f"/e2e/load?calls={args.calls}&concurrent={args.concurrent}"
                               f"&rounds={args.rounds}&rest={REST_MS}")
    shell = world.shell()
    reports = lambda: world.service.reports("e2e", since)  # noqa: E731
    harness.wait_for(lambda: [r for r in reports() if r["check"] == "ready"], 60, "the load page")
    time.sleep(REST_MS / 2000)
    before = memory_kib(shell.proc.pid)[0]
    rounds, seen = [], set()
    deadline = time.monotonic() + 60 + args.rounds * (args.calls + args.concurrent) / 20
    while len(rounds) < args.rounds and time.monotonic() < deadline:
        for r in reports():
            if r["check"] == "round" and r["seq"] not in seen:
                seen.add(r["seq"])
                rounds.append((r["value"], memory_kib(shell.proc.pid)[0]))
            elif r["check"] == "done" and r["value"].get("error"):
                raise harness.HarnessError("the load page failed: " + r["value"]["error"])
        time.sleep(0.2)
    return shell, before, rounds


def bare_invocations(world, bare, args):
    """The same rounds in bare_webkit --load; its RSS when it is ready (after
    half the rest, like the shell's) and as each round's line arrives."""
    proc = subprocess.Popen([str(bare), "--load", str(args.calls), str(args.concurrent), str(args.rounds),
                             str(REST_MS), world.config.origin], env=world.desktop.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    before, rounds = 0, []
    try:
        for line in proc.stdout:
            report = json.loads(line)
            if report.get("check") == "ready":
                time.sleep(REST_MS / 2000)
                before = memory_kib(proc.pid)[0]
            elif report.get("check") == "round":
                rounds.append((report["value"], memory_kib(proc.pid)[0]))
            elif "error" in report:
                raise harness.HarnessError("the bare load page failed: " + report["error"])
            if len(rounds) == args.rounds:
                break
    finally:
        harness.stop(proc)
    return before, rounds


def print_rounds(name, args, before, rounds):
    print(f"  {name} RSS before the first round: {mib(before):.1f} MiB")
    for value, rss in rounds:
        print(f"  round {value['round']}: {value['sequentialAnswered']}/{value['sequential']} in a row answered "
              f"({value['sequentialMs'] / 1000:.1f} s), {value['concurrentAnswered']}/{value['concurrent']} at once "
              f"answered ({value['concurrentMs'] / 1000:.1f} s); RSS after {mib(rss):.1f} MiB "
              f"({mib(rss - before):+.1f} MiB){'; failures ' + str(value['failures']) if value['failures'] else ''}")
    if len(rounds) < args.rounds:
        print(f"  only {len(rounds)} of {args.rounds} rounds reported")
    if len(rounds) > 1:
        print(f"  RSS growth from round 1 to round {len(rounds)}: {mib(rounds[-1][1] - rounds[0][1]):+.1f} MiB")


def load():
    return "load " + " ".join(pathlib.Path("/proc/loadavg").read_text().split()[:3])


def count_handled(trace_path):
    """From an strace of the running shell (accept4 and sendto): the
    connections that got both the greeting and the acknowledgement, which
    the receiver sends only after the hand-over was handled."""
    open_conns, handled = {}, 0
    for line in pathlib.Path(trace_path).read_text(errors="replace").splitlines():
        parts = line.split(None, 1)
        if len(parts) < 2:
            continue
        tid, call = parts
        if call.startswith("accept4(") and "= " in call:
            fd = call.rsplit("= ", 1)[1].split()[0]
            if fd.isdigit():
                open_conns[tid] = [fd, 0]
        elif call.startswith("sendto(") and tid in open_conns:
            fd = call[len("sendto("):].split(",", 1)[0]
            if fd == open_conns[tid][0] and call.rstrip().endswith("= 1"):
                open_conns[tid][1] += 1
                if open_conns[tid][1] == 2:
                    handled += 1
    return handled


def later_starts(world, shell, count):
    since = world.service.last_seq()
    trace_path = world.work / "running-shell.strace"
    tracer = subprocess.Popen(["strace", "-f", "-qq", "-e", "trace=accept4,sendto", "-o", str(trace_path),
                               "-p", str(shell.proc.pid)], stderr=subprocess.DEVNULL)
    time.sleep(1.0)  # attached to every thread
    chats = [f"burst{i}" for i in range(count)]
    procs = [subprocess.Popen([str(world.config.shell), f"tamo://chat/{c}"], env=world.desktop.env,
                              cwd=world.work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=open(world.work / "later-starts.log", "ab")) for c in chats]
    codes = []
    for p in procs:
        try:
            codes.append(p.wait(60))
        except subprocess.TimeoutExpired:
            codes.append(None)
    time.sleep(0.5)
    harness.stop(tracer)
    handled = count_handled(trace_path)
    shells = subprocess.run(["pgrep", "-x", "-f", str(world.config.shell)], stdout=subprocess.PIPE,
                            text=True).stdout.split()

    def requested():
        paths = {r["path"] for r in world.service.reports("request", since)}
        return {c for c in chats if f"/?chat={c}" in paths}
    try:
        harness.wait_for(lambda: len(requested()) == count, 30, "every chat page to be asked for")
    except harness.HarnessError:
        pass
    return codes, len(shells), handled, requested()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build" / "gtk-e2e"))
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--concurrent", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--later", type=int, default=20)
    parser.add_argument("--no-bare", action="store_true", help="leave out the bare engine's rounds")
    parser.add_argument("--no-later", action="store_true", help="leave out the later starts")
    args = parser.parse_args()

    configure_harness(pathlib.Path(args.build).resolve())
    world = harness.World("load")
    bare = None if args.no_bare else build_bare_webkit(world.work / "bare_webkit")
    world.start()
    bare_before, bare_rounds = 0, []
    try:
        shell, before, rounds = invocations(world, args)
        load_shell = load()
        if not args.no_later:
            codes, shells, handled, requested = later_starts(world, shell, args.later)
        world.quit_by_menu(shell)
        if bare is not None:
            bare_before, bare_rounds = bare_invocations(world, bare, args)
            load_bare = load()
    finally:
        world.stop()

    print(f"page invocations ({args.calls} in a row, then {args.concurrent} at once; per round; {os.cpu_count()} CPUs)")
    print_rounds("shell", args, before, rounds)
    print(f"  ({load_shell})")
    if bare is not None:
        print(f"the same POSTs to a bare WebKitGTK window's custom scheme (bare_webkit --load)")
        print_rounds("bare WebKitGTK", args, bare_before, bare_rounds)
        print(f"  ({load_bare})")
        if rounds and bare_rounds:
            print(f"  growth before -> last round: shell {mib(rounds[-1][1] - before):+.1f} MiB, "
                  f"bare {mib(bare_rounds[-1][1] - bare_before):+.1f} MiB; round 1 -> last: shell "
                  f"{mib(rounds[-1][1] - rounds[0][1]):+.1f} MiB, bare {mib(bare_rounds[-1][1] - bare_rounds[0][1]):+.1f} MiB")
    if args.no_later:
        return 0
    ended = sum(1 for c in codes if c == 0)
    print(f"\n{args.later} simultaneous later starts with a deep link each")
    print(f"  ended with status 0: {ended}/{args.later} (codes {sorted(set(map(str, codes)))})")
    print(f"  shell processes running afterwards: {shells}")
    print(f"  hand-overs the running shell handled and acknowledged (strace): {handled}/{args.later}")
    print(f"  chat pages the running shell asked the service for: {len(requested)}/{args.later} "
          "(a navigation that the next one overtakes may never send its request)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
