#!/bin/sh
# The per-user installer that the .run archive runs after unpacking itself
# (its arguments are those given after the archive's "--").
#
#   --quiet      no output except errors
#   --update     an update: replace the program files only, keep every
#                choice of the user (launch at login, scheme handler, links)
#   --relaunch   start the installed shell when done, detached
#   --args A...  everything after it goes to the relaunched shell untouched
#
# Installs into ${XDG_DATA_HOME:-~/.local/share}/tamo/: bin/tamo,
# lib/tamo/libtamo-shell.so and uninstall.sh; a link ~/.local/bin/tamo; the
# desktop entry <data home>/applications/<identifier>.desktop that handles
# tamo: addresses, made their default handler with xdg-mime.
set -u
here=$(cd "$(dirname "$0")" && pwd) || exit 1
. "$here/installer.conf"
. "$here/common.sh"

quiet=0 update=0 relaunch=0 have_args=0
while [ $# -gt 0 ]; do
    case "$1" in
        --quiet) quiet=1 ;;
        --update) update=1 ;;
        --relaunch) relaunch=1 ;;
        --args) shift; have_args=1; break ;;
        *) die "unknown switch: $1 (known: --quiet --update --relaunch --args ...)" ;;
    esac
    shift
done
[ "$have_args" = 1 ] || set --

[ -n "${HOME:-}" ] || die "HOME is not set"
prefix="$(data_home)/tamo"
program="$prefix/bin/tamo"

wait_for_shell "$program"

mkdir -p "$prefix/bin" "$prefix/lib/tamo" || die "cannot create $prefix"
chmod 0755 "$prefix"
# The library first: a launcher that starts between the two renames finds a
# library that is already the new one, never a launcher without its library.
replace_file "$here/lib/tamo/libtamo-shell.so" "$prefix/lib/tamo/libtamo-shell.so" 0644
replace_file "$here/bin/tamo" "$program" 0755
replace_file "$here/uninstall.sh" "$prefix/uninstall.sh" 0755
replace_file "$here/common.sh" "$prefix/common.sh" 0644
replace_file "$here/installer.conf" "$prefix/installer.conf" 0644

if [ "$update" = 0 ]; then
    # A link on the usual per-user PATH folder, so that `tamo` works in a
    # terminal; an existing file of another program there is left alone.
    bindir="$HOME/.local/bin"
    mkdir -p "$bindir"
    if [ -L "$bindir/tamo" ] || [ ! -e "$bindir/tamo" ]; then
        ln -sfn "$program" "$bindir/tamo.new.$$" && mv -f "$bindir/tamo.new.$$" "$bindir/tamo"
    else
        say "note: $bindir/tamo exists and is not a link; left as it is"
    fi

    # The same entry the shell writes when it registers the scheme itself:
    # Exec is the quoted absolute path with %u (inside the quotes ", `, $ and
    # \ are escaped, and each \ is doubled once more for the file format).
    apps="$(data_home)/applications"
    mkdir -p "$apps"
    exec_path=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')
    entry="$apps/$IDENTIFIER.desktop"
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec="%s" %%u\nTerminal=false\nStartupNotify=true\nMimeType=x-scheme-handler/tamo;\n' \
        "$PRODUCT" "$exec_path" > "$entry.new.$$" && mv -f "$entry.new.$$" "$entry" || die "cannot write $entry"
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database "$apps" >/dev/null 2>&1 || true
    fi
    if command -v xdg-mime >/dev/null 2>&1; then
        xdg-mime default "$IDENTIFIER.desktop" x-scheme-handler/tamo || say "note: xdg-mime could not make $PRODUCT the tamo: handler"
    else
        say "note: xdg-mime is missing (package xdg-utils); tamo: links are not registered with the desktop"
    fi
fi

say "$PRODUCT $VERSION installed in $prefix (uninstall: $prefix/uninstall.sh)"

# An update's archive lies in the private folder the shell made for it,
# unpacked beside itself into "setup" (where this script runs: the shell
# names that folder, so makeself keeps it); nothing else will remove them.
if [ "$update" = 1 ] && [ -n "${MS_BUNDLE:-}" ]; then
    bundle_dir=$(dirname "$MS_BUNDLE")
    case "$(basename "$bundle_dir")" in
        "$PRODUCT"-*-updater-*)
            rm -f "$MS_BUNDLE"
            if [ "$here" = "$(cd "$bundle_dir" && pwd)/setup" ]; then
                cd "$bundle_dir" && rm -rf "$here"
            fi
            rmdir "$bundle_dir" 2>/dev/null ;;
    esac
fi

if [ "$relaunch" = 1 ]; then
    # Its own session, out of the unpacking folder (removed after this
    # script), the shell's arguments as they came.
    cd "$HOME" || cd /
    if command -v setsid >/dev/null 2>&1; then
        setsid "$program" "$@" </dev/null &
    else
        nohup "$program" "$@" </dev/null >/dev/null 2>&1 &
    fi
fi
exit 0
