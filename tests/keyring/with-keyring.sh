#!/usr/bin/env bash
# Runs a program with an unlocked gnome-keyring in scratch folders (inside dbus-run-session).
set -euo pipefail
scratch="$(mktemp -d)"
trap 'kill "${keyring_pid:-0}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
out="$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets)"
eval "$(printf '%s\n' "$out" | sed -n 's/^\(GNOME_KEYRING_CONTROL\|SSH_AUTH_SOCK\)=/export \1=/p')"
keyring_pid="$(pgrep -n gnome-keyring-d || true)"
"$@"
