#!/usr/bin/env bash
# Builds and runs the benchmark of the headless launcher's start: TalvoroLauncher --prepare of a
# missing and of a small valid disc image against isoinfo -d of the same image. The image is made
# once into build/bench-data.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
cd "$VEMUX_SOURCE_DIR"
bash "$here/build.sh" build launcher_start_bench
data=$VEMUX_SOURCE_DIR/build/bench-data
mkdir -p "$data"
if [ ! -f "$data/small.iso" ]; then
  bash "$here/fixtures/make-disc-image.sh" "$data/small.iso.part"
  mv "$data/small.iso.part" "$data/small.iso"
fi
LAUNCHER_BENCH_SMALL_IMAGE=$data/small.iso LAUNCHER_BENCH_OUT=$data/out build/bench/launcher/launcher_start_bench "$@"
