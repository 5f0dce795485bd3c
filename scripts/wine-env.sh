#!/usr/bin/env bash
# Runs a command (by default the `wine` CTest tier) inside the Windows test
# environment of a win32 build folder:
#
#   scripts/wine-env.sh BUILD_DIR [COMMAND ARGS...]
#
# - a private Wine prefix in BUILD_DIR/wine/prefix, created once (quietly,
#   without the Mono and Gecko installers), with Wine's X11 driver unmanaged
#   so that windows come and go without a window manager's slow teardown;
# - an Xvfb display of its own for the tests that open windows;
# - one persistent wineserver for the whole run, so that each test program
#   starts against a running server instead of bringing one up and down.
#
# The test programs reach Wine through scripts/wine-run.sh, the build's
# CMAKE_CROSSCOMPILING_EMULATOR, which refuses to run outside this script.
# Anything missing (Wine, Xvfb, a usable prefix) is an error, never a skip.
set -euo pipefail

die() { echo "wine-env: $*" >&2; exit 1; }

[[ $# -ge 1 ]] || die "usage: scripts/wine-env.sh BUILD_DIR [COMMAND ARGS...]"
build="$(cd "$1" && pwd)" || die "no build folder $1"
shift
[[ $# -gt 0 ]] || set -- ctest --test-dir "$build" -L wine --output-on-failure

for tool in wine wineboot wineserver Xvfb flock; do
  command -v "$tool" >/dev/null || die "$tool is missing: the wine tier cannot run (install wine, wine64 and xvfb)"
done

state="$build/wine"
mkdir -p "$state"
# One run per build folder at a time: they would share the prefix and its
# wineserver, and one run's clean-up would end the other's programs.
exec 9>"$state/lock"
flock 9
export WINEPREFIX="$state/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No prompts to install Mono or Gecko: nothing here needs .NET or MSHTML.
# No winemenubuilder: it would mirror the shortcuts the installer tests make
# into this machine's desktop menus, and while it reads a shortcut's program
# for its icon that program's folder cannot be removed.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export TAMO_WINE_STATE="$state"

xvfb_pid=""
cleanup() {
  local status=$?
  wineserver -k >/dev/null 2>&1 || true
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display of our own: Xvfb picks a free number and reports it on fd 3.
display_file="$state/xvfb.display"
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" \
  >"$state/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$display_file" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb did not start (see $state/xvfb.log)"
  sleep 0.1
done
[[ -s "$display_file" ]] || die "Xvfb gave no display number (see $state/xvfb.log)"
export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"

# The prefix, once per build folder. The stamp is written only after a
# complete set-up, so an interrupted one is redone from scratch.
if [[ ! -f "$state/prefix.ready" ]]; then
  echo "wine-env: creating the Wine prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  timeout 600 wineboot -i >"$state/wineboot.log" 2>&1 || die "wineboot failed (see $state/wineboot.log)"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$state/wineboot.log" 2>&1 ||
    die "could not configure the X11 driver (see $state/wineboot.log)"
  wineserver -w
  touch "$state/prefix.ready"
fi

wineserver -p
# Wait for the server to accept clients before the first test needs it.
wine cmd /c exit 0 >/dev/null 2>&1 || die "Wine does not run programs in $WINEPREFIX"

"$@"
