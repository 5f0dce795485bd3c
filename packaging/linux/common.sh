# Shared by setup.sh and uninstall.sh (sourced; POSIX sh). Needs PRODUCT and
# IDENTIFIER from installer.conf.

say() { [ "$quiet" = 1 ] || printf '%s\n' "$*"; }
die() { printf '%s: %s\n' "$PRODUCT" "$*" >&2; exit 1; }

# Relative XDG paths are invalid and ignored, as the shell does.
data_home() {
    case "${XDG_DATA_HOME:-}" in /*) printf '%s' "$XDG_DATA_HOME" ;; *) printf '%s' "$HOME/.local/share" ;; esac
}
config_home() {
    case "${XDG_CONFIG_HOME:-}" in /*) printf '%s' "$XDG_CONFIG_HOME" ;; *) printf '%s' "$HOME/.config" ;; esac
}

# The processes of this user that run the installed launcher: the kernel names
# a process's program in /proc/<pid>/exe, so this finds the shell however it
# was started (menu, deep link, autostart) without asking its single-instance
# socket, which would count as a hand-over. Other users' entries cannot be
# read and are skipped.
running_shells() {
    for exe_link in /proc/[0-9]*/exe; do
        target=$(readlink "$exe_link" 2>/dev/null) || continue
        if [ "$target" = "$1" ]; then
            pid=${exe_link#/proc/}
            printf '%s\n' "${pid%/exe}"
        fi
    done
}

# Waits up to TAMO_WAIT_SECONDS (default 30) for the shell to end; an update
# is started by the shell just before it exits, so this is usually short.
wait_for_shell() {
    program=$1
    waited=0
    limit=${TAMO_WAIT_SECONDS:-30}
    pids=$(running_shells "$program")
    while [ -n "$pids" ]; do
        if [ "$waited" -ge "$limit" ]; then
            die "$PRODUCT is still running (process $(echo $pids)) after ${limit} s; quit it from its tray menu and run this again"
        fi
        sleep 1
        waited=$((waited + 1))
        pids=$(running_shells "$program")
    done
}

# Puts `source` at `dest` by writing a new file beside it and renaming it over
# the old one: a program that starts meanwhile sees the old file or the new
# one, never half of one.
replace_file() {
    source=$1 dest=$2 mode=$3
    tmp="$dest.new.$$"
    cp "$source" "$tmp" && chmod "$mode" "$tmp" && mv -f "$tmp" "$dest" || { rm -f "$tmp"; die "cannot write $dest"; }
}
