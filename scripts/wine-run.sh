#!/usr/bin/env bash
# CMAKE_CROSSCOMPILING_EMULATOR of the win32 build: runs one Windows program
# under Wine in the environment that scripts/wine-env.sh has set up (its
# prefix, display and persistent wineserver).
#
#   scripts/wine-run.sh PROGRAM.exe ARGS...
#
# Outside that environment it fails instead of letting Wine create a prefix
# in the user's home folder.
set -euo pipefail
if [[ -z "${TAMO_WINE_STATE:-}" || ! -f "${TAMO_WINE_STATE}/prefix.ready" ]]; then
  echo "wine-run: not inside the Wine test environment; run: scripts/wine-env.sh BUILD_DIR ctest ..." >&2
  exit 1
fi
export WINEPREFIX="$TAMO_WINE_STATE/prefix"
export WINEARCH=win64
export WINEDEBUG="${TAMO_WINEDEBUG:--all}"
# As in wine-env.sh: no Mono or Gecko prompts, no winemenubuilder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exec wine "$@"
