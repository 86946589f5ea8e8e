#!/usr/bin/env bash
# Runs a program with gnome-keyring in scratch folders (inside dbus-run-session).
#   with-keyring.sh unlocked|no-login|frozen <program> [arguments...]
# unlocked: the daemon has an unlocked login collection.
# no-login: started without --unlock it has none; whatever would create one asks for a
#           prompt (refused here, with no display; never answered on a desktop nobody uses).
# frozen:   the daemon owns the bus name but is stopped: no call is ever answered.
set -euo pipefail
mode=$1
shift
scratch="$(mktemp -d)"
keyring_pid=
cleanup() {
    if [ -n "$keyring_pid" ]; then
        kill -CONT "$keyring_pid" 2>/dev/null || true
        kill "$keyring_pid" 2>/dev/null || true
        wait "$keyring_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run" XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
case "$mode" in
unlocked | frozen)
    # $! of a pipeline is its last command: the daemon itself.
    printf '\n' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$scratch/keyring.log" 2>&1 &
    ;;
no-login)
    gnome-keyring-daemon --foreground --components=secrets </dev/null >"$scratch/keyring.log" 2>&1 &
    ;;
*)
    echo "unknown keyring mode $mode" >&2
    exit 2
    ;;
esac
keyring_pid=$!
# Our daemon must own the secrets name first, or the bus starts one of its own. The daemon
# claims it once it is ready; nothing else says so.
claimed=
for _ in $(seq 300); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        claimed=1
        break
    fi
    if ! kill -0 "$keyring_pid" 2>/dev/null; then
        echo "with-keyring.sh: gnome-keyring-daemon ended before it claimed org.freedesktop.secrets" >&2
        cat "$scratch/keyring.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$claimed" ]; then
    echo "with-keyring.sh: gnome-keyring-daemon did not claim org.freedesktop.secrets within 30 s" >&2
    cat "$scratch/keyring.log" >&2
    exit 1
fi
[ "$mode" = frozen ] && kill -STOP "$keyring_pid"
"$@"
