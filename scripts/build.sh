#!/usr/bin/env bash
# Configures (once) and builds one build folder.
# Usage: scripts/build.sh <build-dir> [ninja targets... | --configure]; VEMUX_CMAKE_ARGS adds cmake
# options. With --configure it only configures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
dir=$1; shift
if [ ! -f "$dir/build.ninja" ]; then
  # shellcheck disable=SC2086
  cmake -S "$VEMUX_SOURCE_DIR" -B "$dir" -G Ninja -DVEMUX_DEPS_PREFIX="$VEMUX_DEPS_PREFIX" ${VEMUX_CMAKE_ARGS:-}
fi
if [ "${1:-}" = --configure ]; then
  exit 0
fi
ninja -C "$dir" "$@"
