#!/usr/bin/env bash
# Runs a test program under a session bus of its own with an unlocked keyring, in a scratch home.
# Usage: run-with-keyring.sh PROGRAM [ARGS...]
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home
exec dbus-run-session -- bash -c 'echo -n unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' \
  run-with-keyring "$@"
