#!/bin/bash
# Cuts the program's first start (no database, no data folder) short with SIGKILL at random
# moments in its first 1.5 s, starts it again, and checks that this start reaches its main
# window on a database at the current version.
# Usage: first_start_kill_loop.sh [cycles] [program]   (defaults: 30, build/app/tolvar-converter)
# Prints the runs, how many were cut before the main window, and the failed restarts (must be 0).
set -u
cycles=${1:-30}
here=$(cd "$(dirname "$0")" && pwd)
program=${2:-$here/../../app/tolvar-converter}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Lock files of killed processes stay private to these runs.
export FIREBIRD_LOCK="$work/lock"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/sysconfig"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled:
export TOLVAR_READY_FILE="$work/ready"
unset DISPLAY
mkdir -p "$FIREBIRD_LOCK" "$HOME" "$XDG_CONFIG_HOME/vexa" "$XDG_CONFIG_DIRS" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The park-list check would go out to the internet.
printf '[Desktop]\nCheckParksOnStart=0\n' >"$XDG_CONFIG_HOME/vexa/TolvarConverter.conf"

# Starts the program; waits up to $1 seconds for its main window, then SIGTERM.
# Status 0 when the main window came.
start_until_window() {
    rm -f "$TOLVAR_READY_FILE"
    "$program" >"$work/out.txt" 2>&1 &
    local pid=$! shown=1
    for ((t = 0; t < $1 * 20; t++)); do
        if grep -q '^main window' "$TOLVAR_READY_FILE" 2>/dev/null; then shown=0; break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return $shown
}

runs=0 killed=0 failed=0
for ((i = 1; i <= cycles; i++)); do
    rm -rf "$HOME/tolvar-data" "$HOME/tolvar-data.building"
    rm -f "$TOLVAR_READY_FILE"
    "$program" >/dev/null 2>&1 &
    pid=$!
    delay_ms=$((RANDOM % 1500))
    sleep "$(awk -v ms="$delay_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
    grep -q '^main window' "$TOLVAR_READY_FILE" 2>/dev/null || killed_now=1
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ "${killed_now:-0}" -eq 1 ] && killed=$((killed + 1))
    killed_now=0
    if ! start_until_window 60; then
        failed=$((failed + 1))
        echo "cycle $i (killed after ${delay_ms} ms): the next start did not reach its main window:"
        sed 's/^/  /' "$work/out.txt"
    fi
    runs=$((runs + 1))
done
echo "runs: $runs"
echo "killed before the main window: $killed"
echo "failed restarts: $failed"
[ "$failed" -eq 0 ]
