#!/usr/bin/env bash
# GS dumps written by the GS's own dump writer, uncompressed, xz and zstd, are booted through the VM
# manager and played for the fields they hold: the picture after the last one equals the picture
# the GS showed when the dump was made.
#   check-gs-dump-playback.sh BOOTMACHINE MAKEGSDUMP FOLDER
set -euo pipefail
boot=$1 make=$2 dir=$3
rm -rf "$dir"
for compression in 0 1 2; do
  out="$dir/$compression"
  mkdir -p "$out"
  made=$("$make" "$out" "$compression")
  dump=$(sed -n 's/^Dump: //p' <<<"$made")
  fields=$(sed -n 's/^Fields: //p' <<<"$made")
  picture=$(sed -n 's/^Picture: //p' <<<"$made")
  case $compression in
    0) [[ $dump == *.gs ]] ;;
    1) [[ $dump == *.gs.xz ]] && xz -t "$dump" ;;
    2) [[ $dump == *.gs.zst ]] && zstd -q -t "$dump" ;;
  esac
  played=$("$boot" --gs-dump "$dump" --fields "$fields" --snapshot "$out/played.rgba")
  if ! grep -qx "Picture: $picture" <<<"$played"; then
    echo "compression $compression: the played picture is not $picture:"
    echo "$played"
    exit 1
  fi
  if ! cmp "$out/scene.rgba" "$out/played.rgba"; then
    echo "compression $compression: the picture after $fields played fields differs"
    exit 1
  fi
  echo "compression $compression: $fields fields played to the recorded picture"
done
echo "GS dumps play to their pictures"
