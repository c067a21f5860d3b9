#!/usr/bin/env bash
# Runs a command that makes test fixtures, or copies in what the same command made in another build
# folder of the same sources. The test command (scripts/run-tests.sh) gives its three build folders
# one cache folder (VEMUX_FIXTURE_CACHE) for the length of its run, so each fixture is made once;
# without that variable the command just runs.
# Usage: fixture-cache.sh <build folder> <made path>... -- <command> [arguments...]
#   made path   a file or folder inside the build folder that the command makes
set -euo pipefail
build=$1
shift
made=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  made+=("$1")
  shift
done
[ $# -gt 1 ] && [ ${#made[@]} -gt 0 ] || { echo "usage: $0 <build folder> <made path>... -- <command>" >&2; exit 2; }
shift

if [ -z "${VEMUX_FIXTURE_CACHE:-}" ]; then
  exec "$@"
fi
for path in "${made[@]}"; do
  case "$path" in
    "$build"/*) ;;
    *) exec "$@" ;;
  esac
done

# The entry is named by the command and the made paths as they read inside the build folder.
key=$(for word in "${made[@]}" -- "$@"; do printf '%s\n' "${word//"$build"/<build>}"; done \
  | sha256sum | cut -c1-32)
entry=$VEMUX_FIXTURE_CACHE/$key

copy() {
  rm -rf "$2"
  mkdir -p "$(dirname "$2")"
  # Without keeping the times: what is copied in is newer than the inputs, as if just made.
  cp -R "$1" "$2"
}

if [ -f "$entry/complete" ]; then
  for path in "${made[@]}"; do
    copy "$entry/files/${path#"$build"/}" "$path"
  done
  exit 0
fi

"$@"

# Fixtures that name their build folder, or link into it, serve that folder alone.
if grep -rqF "$build" "${made[@]}" || [ -n "$(find "${made[@]}" -type l -print -quit)" ]; then
  exit 0
fi
rm -rf "$entry"
for path in "${made[@]}"; do
  copy "$path" "$entry/files/${path#"$build"/}"
done
touch "$entry/complete"
