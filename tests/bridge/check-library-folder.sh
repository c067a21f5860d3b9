#!/usr/bin/env bash
# Fails when the loader resolves a library the bridge needs anywhere but in the system's folders
# or beside the bridge itself, or cannot resolve it at all.
# Usage: check-library-folder.sh <libzelt-vemux-gs-bridge.so>
set -euo pipefail
lib=$1
folder=$(cd "$(dirname "$lib")" && pwd)
status=0
while read -r name arrow path _; do
  [ "$arrow" = "=>" ] || continue
  case "$path" in
    /lib/* | /usr/lib/* | "$folder"/*) ;;
    *) echo "$name resolves outside the system and $folder: $path"; status=1 ;;
  esac
done < <(ldd "$lib")
exit $status
