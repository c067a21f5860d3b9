#!/usr/bin/env bash
# Fails when the bridge library exports anything besides its C interface and data words.
set -euo pipefail
lib=$1
bad=$(nm -D --defined-only "$lib" | awk '{print $3}' \
  | grep -v -E '^(zelt_vemux_gs_bridge_[a-z_]+|NvOptimusEnablement|AmdPowerXpressRequestHighPerformance|EEmem|IOPmem|VUmem)$' || true)
if [ -n "$bad" ]; then
  echo "unexpected exports in $lib:"; echo "$bad"; exit 1
fi
nm -D --defined-only "$lib" | grep -q ' zelt_vemux_gs_bridge_version$' || { echo "version export missing"; exit 1; }
echo "exports of $(basename "$lib"):"; nm -D --defined-only "$lib" | awk '{print "  " $3}'
