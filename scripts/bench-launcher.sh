#!/usr/bin/env bash
# Builds and runs the launcher benchmarks: install of a generated 1.1 GiB disc image against
# bsdtar, and the disc check of a sparse 4 GiB image against isoinfo -d. The images are made once
# into build/bench-data (about 1.1 GiB, plus 2.2 GiB of output while it runs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
cd "$VEMUX_SOURCE_DIR"
bash "$here/build.sh" build launcher_bench
data=$VEMUX_SOURCE_DIR/build/bench-data
mkdir -p "$data"
if [ ! -f "$data/large.iso" ]; then
  bash "$here/fixtures/make-large-disc-image.sh" "$data/large.iso.part" 1130
  mv "$data/large.iso.part" "$data/large.iso"
fi
if [ ! -f "$data/sparse-4g.iso" ]; then
  bash "$here/fixtures/make-disc-image.sh" "$data/sparse-4g.iso"
  truncate -s 4G "$data/sparse-4g.iso"
fi
LAUNCHER_BENCH_IMAGE=$data/large.iso LAUNCHER_BENCH_SPARSE_IMAGE=$data/sparse-4g.iso \
  LAUNCHER_BENCH_OUT=$data/out build/bench/launcher/launcher_bench "$@"
