#!/usr/bin/env bash
# Starts the built program as a desktop starts it and ends it as a session logout does:
# its own X server, a private session bus with gnome-keyring running, scratch home and
# XDG folders, default settings and a fresh database. The program must show its main
# window, and end with status 0 within 10 s of SIGTERM.
#
#   real-start.sh <tolvar-converter> <tolvar-mkdb> unlocked|no-login|frozen [silent|refused]
#
# unlocked: the keyring has an unlocked login collection.
# no-login: the keyring daemon runs without --unlock, so it has no login collection and
#           anything that would create one waits for a prompt nobody answers.
# frozen:   the keyring daemon owns its bus name but is stopped: no call is ever answered.
# silent:   the update server accepts the connection and never says a word (default).
# refused:  nothing listens on the update server's port.
set -uo pipefail

if [ "${1:-}" = --inner ]; then
    # Inside dbus-run-session, with the keyring daemon running (tests/keyring/with-keyring.sh,
    # which keeps the daemon's files in folders of its own). The program gets the home and
    # XDG folders prepared below.
    export HOME="$SCRATCH/home" XDG_RUNTIME_DIR="$SCRATCH/run"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    app_pid=
    # The program's output, its beginning first (where a sanitizer's report starts).
    show_log() {
        head -c 12000 "$SCRATCH/app.log"
    }
    cleanup_inner() {
        [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    }
    trap cleanup_inner EXIT

    "$APP" >"$SCRATCH/app.log" 2>&1 &
    app_pid=$!

    # The main window: a viewable normal window titled "Tolvar Converter" (dialogs share the
    # title but are of the dialog type).
    main_window_shown() {
        local id
        for id in $(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Tolvar Converter[^"]*".*/\1/p'); do
            xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
            xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_NORMAL' && return 0
        done
        return 1
    }
    # A start takes a few seconds; one that waits on the keyring (25 s per D-Bus call
    # unless time-limited) does not make it.
    shown=
    for _ in $(seq 300); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            wait "$app_pid"
            rc=$?
            app_pid=
            echo "FAIL: the program ended with status $rc before its main window showed$([ $rc -gt 128 ] && echo " (signal $((rc - 128)))")"
            show_log
            exit 1
        fi
        main_window_shown && { shown=1; break; }
        sleep 0.1
    done
    if [ -z "$shown" ]; then
        echo "FAIL: no main window within 30 s"
        show_log
        exit 1
    fi
    echo "main window shown"
    # Let the first events after showing run, as a user's first second would.
    sleep 1
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        rc=$?
        app_pid=
        echo "FAIL: the program ended with status $rc right after its main window showed"
        show_log
        exit 1
    fi

    kill -TERM "$app_pid"
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        echo "FAIL: still running 10 s after SIGTERM"
        show_log
        exit 1
    fi
    wait "$app_pid"
    rc=$?
    app_pid=
    if [ "$rc" != 0 ]; then
        echo "FAIL: ended with status $rc after SIGTERM$([ $rc -gt 128 ] && echo " (signal $((rc - 128)))")"
        show_log
        exit 1
    fi
    echo "ended with status 0 after SIGTERM"
    exit 0
fi

app=$(realpath "$1")
mkdb=$(realpath "$2")
mode=$3
server=${4:-silent}
case "$mode" in unlocked | no-login | frozen) ;; *) echo "unknown keyring mode $mode"; exit 2 ;; esac
case "$server" in silent | refused) ;; *) echo "unknown update server $server"; exit 2 ;; esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvar-real-start.XXXXXX")
xvfb_pid=
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

home="$scratch/home"
mkdir -p "$home/tolvar-data" "$home/.config/vexa" "$home/.local/share" "$scratch/run" "$scratch/lock"
chmod 700 "$scratch/run"
export FIREBIRD_LOCK="$scratch/lock"

if ! HOME="$home" timeout 60 "$mkdb" "$home/tolvar-data/tolvar.fdb" 24 >"$scratch/mkdb.log" 2>&1; then
    echo "FAIL: could not make the database"
    cat "$scratch/mkdb.log"
    exit 1
fi

# The update server: a port that accepts and never answers, or one where nothing listens.
if [ "$server" = silent ]; then
    exec 7< <(exec python3 -c '
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
held = []
while True:
    c, _ = s.accept()
    held.append(c)
')
    server_pid=$!
    read -r -t 10 port <&7 || { echo "FAIL: the silent server did not start"; exit 1; }
else
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
# Default settings, but for where the update server is.
cat >"$home/.config/vexa/TolvarConverter.conf" <<EOF
[Platform]
UpdateHost=127.0.0.1
UpdatePort=$port
UpdateUser=tolvar
EOF

exec 6>"$scratch/display"
Xvfb -displayfd 6 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 6>&-
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
display=$(cat "$scratch/display")
if [ -z "$display" ]; then
    echo "FAIL: Xvfb did not start"
    cat "$scratch/xvfb.log"
    exit 1
fi

# A clean environment, but for the sanitizers' options of a sanitizer build (and what the
# X11 libraries below the program need excused).
sanitizers=()
[ -n "${ASAN_OPTIONS:-}" ] && ASAN_OPTIONS="$ASAN_OPTIONS:suppressions=$(dirname "$(realpath "$0")")/asan-suppressions.txt"
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!v:-}" ] && sanitizers+=("$v=${!v}")
done
env -i PATH="$PATH" LANG=C.UTF-8 HOME="$home" USER="${USER:-$(id -un)}" TMPDIR="${TMPDIR:-/tmp}" "${sanitizers[@]}" \
    DISPLAY=":$display" QT_QPA_PLATFORM=xcb FIREBIRD_LOCK="$scratch/lock" APP="$app" SCRATCH="$scratch" \
    timeout -k 5 150 dbus-run-session -- bash "$(dirname "$0")/../keyring/with-keyring.sh" "$mode" bash "$0" --inner
rc=$?
[ $rc = 124 ] && echo "FAIL: the whole run took longer than 150 s"
exit $rc
