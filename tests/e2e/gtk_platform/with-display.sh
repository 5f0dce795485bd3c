#!/bin/sh
# Runs a command on a private X server (Xvfb) with a window manager
# (openbox) and a D-Bus session bus of its own. A missing piece is a
# failure, never a skip: the end-to-end tier must not pass without running.
#
#   with-display.sh COMMAND [ARG...]
set -eu

need() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "with-display.sh: $1 not found (Debian package $2)" >&2
        exit 1
    fi
}
need Xvfb xvfb
need openbox openbox
need dbus-run-session dbus-daemon
need xdotool xdotool

work=$(mktemp -d "${TMPDIR:-/tmp}/tamo-display-XXXXXX")
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# -displayfd picks a free display and reports its number once it accepts
# connections.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null || [ $i -ge 300 ]; then
        echo "with-display.sh: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    i=$((i + 1))
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

openbox --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm_pid=$!
i=0
while [ ! -e "$work/wm-ready" ]; do
    if ! kill -0 "$wm_pid" 2>/dev/null || [ $i -ge 300 ]; then
        echo "with-display.sh: openbox did not start:" >&2
        cat "$work/openbox.log" >&2
        exit 1
    fi
    i=$((i + 1))
    sleep 0.1
done

# Temporary files of the command live in this run's folder, removed when
# everything here has stopped (the web engine's helper processes may still
# write for a moment after the command's own clean-up).
mkdir -p "$work/tmp"
TMPDIR="$work/tmp"
export TMPDIR

# No accessibility bus: nothing here reads it, and it would be started on
# demand by the session bus.
NO_AT_BRIDGE=1
export NO_AT_BRIDGE
set +e
dbus-run-session -- "$@"
status=$?
set -e
exit $status
