#!/usr/bin/env bash
# Configures (once) and builds one build folder.
# Usage: scripts/build.sh <build-dir> [ninja targets...]; VEMUX_CMAKE_ARGS adds cmake options.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
dir=$1; shift
if [ ! -f "$dir/build.ninja" ]; then
  # shellcheck disable=SC2086
  cmake -S "$VEMUX_SOURCE_DIR" -B "$dir" -G Ninja -DVEMUX_DEPS_PREFIX="$VEMUX_DEPS_PREFIX" ${VEMUX_CMAKE_ARGS:-}
fi
ninja -C "$dir" "$@"
