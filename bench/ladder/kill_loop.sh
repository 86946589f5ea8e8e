#!/bin/bash
# Cuts the start-up upgrade ladder (version 16 to the current one) short with SIGKILL at random moments,
# starts it again, and checks the result against a freshly created database at the current version.
# Usage: kill_loop.sh [cycles] [ladder_run]   (defaults: 200, ladder_run beside this script)
# Prints the runs, how many were cut mid-ladder, and the incomplete schemas (must be 0).
set -u
cycles=${1:-200}
run=${2:-$(dirname "$0")/ladder_run}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The engine's lock files of these databases stay private: a process killed while it holds
# them must not stall other programs' databases.
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"

"$run" make "$work/reference.fdb" 26 >/dev/null || exit 2
"$run" make "$work/v16.fdb" 16 >/dev/null || exit 2

# Uncut ladders set the range of the random kill moments: the quickest of three, so that
# most moments fall inside a run.
span_ms=0
for attempt in 1 2 3; do
    cp "$work/v16.fdb" "$work/t.fdb"
    start=$(date +%s%N)
    "$run" upgrade "$work/t.fdb" >/dev/null || { echo "the uncut ladder failed"; exit 2; }
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    if ((span_ms == 0 || ms < span_ms)); then span_ms=$ms; fi
    rm -f "$work"/t.fdb*
done

runs=0 killed=0 restart_killed=0 incomplete=0 failed_restarts=0
for ((i = 1; i <= cycles; i++)); do
    rm -f "$work"/t.fdb*
    cp "$work/v16.fdb" "$work/t.fdb"
    "$run" upgrade "$work/t.fdb" >/dev/null 2>&1 &
    pid=$!
    delay_ms=$(( RANDOM % span_ms ))
    sleep "$(awk -v ms="$delay_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ $? -eq 137 ] && killed=$((killed + 1))
    # Every fourth cycle the restart is cut short too.
    if ((i % 4 == 0)); then
        "$run" upgrade "$work/t.fdb" >/dev/null 2>&1 &
        pid=$!
        sleep "$(awk -v ms="$(( RANDOM % span_ms ))" 'BEGIN { printf "%.3f", ms / 1000 }')"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        [ $? -eq 137 ] && restart_killed=$((restart_killed + 1))
    fi
    if ! "$run" upgrade "$work/t.fdb" >"$work/restart.txt" 2>&1; then
        failed_restarts=$((failed_restarts + 1))
        echo "cycle $i: restart failed: $(tr '\n' ' ' <"$work/restart.txt")"
    fi
    if ! "$run" check "$work/t.fdb" "$work/reference.fdb" >"$work/check.txt" 2>&1; then
        incomplete=$((incomplete + 1))
        echo "cycle $i (killed after ${delay_ms} ms):"
        cat "$work/check.txt"
    fi
    runs=$((runs + 1))
done
echo "ladder span: ${span_ms} ms"
echo "runs: $runs"
echo "killed mid-ladder: $killed"
echo "restarts killed too: $restart_killed"
echo "failed restarts: $failed_restarts"
echo "incomplete schemas: $incomplete"
[ "$incomplete" -eq 0 ] && [ "$failed_restarts" -eq 0 ]
