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

median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%s", m}'; }

measure() {  # <label> <count>
  : >"$work/times"
  for _ in $(seq "$2"); do
    /usr/bin/time -f "%e %U %S %M" -a -o "$work/times" "$tamo" tamo://chat/abc >/dev/null 2>&1 || true
  done
  local wall cpu rss
  wall=$(awk '{print $1 * 1000}' "$work/times" | median)
  cpu=$(awk '{print ($2 + $3) * 1000}' "$work/times" | median)
  rss=$(awk '{print $4 / 1024}' "$work/times" | median)
  printf '%-22s wall %s ms  cpu %s ms  peak rss %s MiB  (median of %s)\n' "$1" "$wall" "$cpu" "$rss" "$2"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure "later start" "$runs"
(unset DISPLAY; measure "without a display" 3)
cycles=$(LD_DEBUG=statistics "$tamo" tamo://chat/abc 2>&1 >/dev/null |
  awk '/total startup time in dynamic loader/ {print $(NF-1); exit}')
echo "loader cycles: ${cycles:-?}   shared libraries (ldd): $(ldd "$tamo" | wc -l)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
