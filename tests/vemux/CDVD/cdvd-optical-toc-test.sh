#!/usr/bin/env bash
# The TOC that the optical drive layer builds from a CD (through the scripted drive for a cue
# sheet, or a host drive's device) against what cd-info reads from the same cue sheet or device:
# every track's number, LSN and type, and the lead-out. The drive's TOC gives data or audio by its control nibble; the disc source's
# track table tells mode 1 data from mode 2 (XA) by the track's first sector.
# Usage: cdvd-optical-toc-test.sh <cdvd-optical-drive> <cue | device>
set -euo pipefail
tool=$1
cue=$2

if [[ $cue == *.cue ]]; then
  listing=$(cd "$(dirname "$cue")" && cd-info --no-device-info --cue-file "$(basename "$cue")")
else
  listing=$(cd-info --no-device-info -C "$cue")
fi
# "  1: 00:02:00  000000 XA ..." and "170: 00:06:50  000350 leadout ..." rows.
want=$(awk '/^CD-ROM Track List/ { on = 1; next } on && /^ *[0-9]+: / { sub(":", "", $1); if ($1 == 170) print "leadout", $3 + 0; else print $1, $3 + 0, $4 } on && !/^ *[0-9#]/ { on = 0 }' <<<"$listing")
[ -n "$want" ] || { echo "cd-info listed no tracks for $cue:" >&2; echo "$listing" >&2; exit 1; }

report=$("$tool" "$cue")
# The drive's TOC rows "toc <track> <lsn> <control/ADR>" as data or audio, and the source's
# "track <n> <lsn> <type>" rows.
drive_toc=$(awk '$1 == "toc" { print $2, $3, (substr($4, 1, 1) == "4" ? "data" : "audio") } $1 == "leadout" { print "leadout", $2 }' <<<"$report")
source_toc=$(awk '$1 == "track" { print $2, $3, $4 } $1 == "leadout" { print "leadout", $2 }' <<<"$report")
# cd-info's XA is a data track to the drive's control nibble.
want_drive=$(sed 's/ XA$/ data/' <<<"$want")

status=0
if [ "$drive_toc" != "$want_drive" ]; then
  echo "the drive's TOC differs from cd-info's:" >&2
  diff <(echo "$want_drive") <(echo "$drive_toc") >&2 || true
  status=1
fi
if [ "$source_toc" != "$want" ]; then
  echo "the disc source's tracks differ from cd-info's:" >&2
  diff <(echo "$want") <(echo "$source_toc") >&2 || true
  status=1
fi
echo "cd-info:"
echo "$want"
exit $status
