#!/usr/bin/env bash
# What a later start costs: starts a first instance of <tamo>, then times
# <runs> later starts with a deep link (and three without a display), and
# prints the medians of wall time, CPU time (user + system) and peak RSS,
# the dynamic loader's cycles and the number of shared libraries.
# Prints only; the machine's load goes with the figures.
#   xvfb-run -a dbus-run-session bench/later_start.sh build/gtk-e2e/bin/tamo [runs]
set -euo pipefail
tamo=$(realpath "$1")
runs=${2:-20}
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run HOME=$work/home
mkdir -m 0700 "$XDG_RUNTIME_DIR" "$HOME"
"$tamo" >"$work/first.log" 2>&1 &
first=$!
trap 'kill $first 2>/dev/null || true; wait $first 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 4

# Each start runs under /usr/bin/time for its peak RSS (a child of Python
# would carry Python's own, which survives exec); wait4 gives CPU time to the
# microsecond, that of /usr/bin/time included: the figures err high.
measure() {  # <label> <count>
  python3 - "$1" "$2" "$tamo" "$work/rss" <<'PY'
import os, statistics, subprocess, sys, time
label, count, tamo, rss_file = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
wall, cpu, rss = [], [], []
for _ in range(count):
    t = time.monotonic()
    p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rss_file, tamo, "tamo://chat/abc"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, ru = os.wait4(p.pid, 0)
    wall.append((time.monotonic() - t) * 1000)
    cpu.append((ru.ru_utime + ru.ru_stime) * 1000)
    with open(rss_file) as f:
        rss.append(int(f.read().split()[-1]) / 1024)
m = statistics.median
print(f"{label:<20} wall {m(wall):.1f} ms  cpu {m(cpu):.1f} ms  peak rss {m(rss):.1f} MiB  (median of {count})")
PY
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure "later start" "$runs"
(unset DISPLAY; measure "without a display" 3)
cycles=$(LD_DEBUG=statistics "$tamo" tamo://chat/abc 2>&1 >/dev/null |
  awk '/total startup time in dynamic loader/ {print $(NF-1); exit}')
echo "loader cycles: ${cycles:-?}   shared libraries (ldd): $(ldd "$tamo" | wc -l)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
