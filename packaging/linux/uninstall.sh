#!/bin/sh
# Removes the per-user installation that the .run installer made: the program
# folder, the link in ~/.local/bin, the desktop entry and its tamo: handler
# default, and the launch-at-login entry. The user's profile (the web data
# in <data home>/<identifier>) stays.
#
#   --quiet   no output except errors
set -u
here=$(cd "$(dirname "$0")" && pwd) || exit 1
. "$here/installer.conf"
. "$here/common.sh"

quiet=0
for arg in "$@"; do
    case "$arg" in
        --quiet) quiet=1 ;;
        *) die "unknown switch: $arg (known: --quiet)" ;;
    esac
done

prefix="$(data_home)/tamo"
program="$prefix/bin/tamo"
[ "$here" = "$prefix" ] || die "this uninstaller belongs in $prefix, not $here"
wait_for_shell "$program"

# Entries that name this installation's program only; another one with the
# same name (a system package's, say) is not ours to remove.
remove_if_ours() {
    if [ -f "$1" ] && grep -qF "$program" "$1"; then rm -f "$1"; fi
}
apps="$(data_home)/applications"
remove_if_ours "$apps/$IDENTIFIER.desktop"
remove_if_ours "$(config_home)/autostart/$IDENTIFIER.desktop"
if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$apps" >/dev/null 2>&1 || true
fi
for list in "$(config_home)/mimeapps.list" "$apps/mimeapps.list"; do
    if [ -f "$list" ]; then
        sed -i "/^x-scheme-handler\/tamo=$IDENTIFIER\.desktop;\{0,1\}\$/d" "$list"
    fi
done
link="$HOME/.local/bin/tamo"
if [ -L "$link" ] && [ "$(readlink "$link")" = "$program" ]; then rm -f "$link"; fi

rm -rf "$prefix"
say "$PRODUCT removed; your profile in $(data_home)/$IDENTIFIER was kept"
