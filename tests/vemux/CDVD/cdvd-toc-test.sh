#!/usr/bin/env bash
# The drive's table of contents for an image against what cd-info reads from the cue sheet the
# image was made from. The image source presents the disc's first track as its one data track:
# every track in the drive's TOC must stand in cd-info's list at the same MSF and LSN as a data
# track, and the drive's lead-out must lie where cd-info's next track (or its lead-out) starts.
# Usage: cdvd-toc-test.sh <cdvd-guest-read> <image> <cue>
set -euo pipefail
tool=$1
image=$2
cue=$3

listing=$(cd "$(dirname "$cue")" && cd-info --no-device-info --cue-file "$(basename "$cue")")
# "  1: 00:02:00  000000 XA ..." and "170: 00:10:35  000635 leadout ..." rows: number, MSF, LSN, type.
tracks=$(awk '/^CD-ROM Track List/ { on = 1; next } on && /^ *[0-9]+: / { sub(":", "", $1); print $1, $2, $3 + 0, $4 } on && !/^ *[0-9#]/ { on = 0 }' <<<"$listing")
if [ -z "$tracks" ]; then
  echo "cd-info listed no tracks for $cue:" >&2
  echo "$listing" >&2
  exit 1
fi

toc=$("$tool" "$image" 6 0 0 1 2>&1 >/dev/null | awk '$1 == "toc" { $1 = ""; print }')
read -r -a bytes <<<"$toc"
if [ "${#bytes[@]}" -ne 64 ]; then
  echo "the drive gave no table of contents for $image" >&2
  exit 1
fi
byte() { echo $(( 16#${bytes[$1]} )); }
bcd() { echo $(( ($1 >> 4) * 10 + ($1 & 15) )); }
msf() { printf '%02d:%02d:%02d' "$(bcd "$(byte "$1")")" "$(bcd "$(byte $(( $1 + 1 )))")" "$(bcd "$(byte $(( $1 + 2 )))")"; }
lsn_of() { IFS=: read -r m s f <<<"$1"; echo $(( 10#$m * 4500 + 10#$s * 75 + 10#$f - 150 )); }

failures=0
fail() { echo "$*" >&2; failures=$(( failures + 1 )); }

first=$(bcd "$(byte 7)")
last=$(bcd "$(byte 17)")
[ "$(byte 2)" -eq $(( 0xA0 )) ] && [ "$(byte 12)" -eq $(( 0xA1 )) ] && [ "$(byte 22)" -eq $(( 0xA2 )) ] ||
  fail "TOC point bytes are not A0, A1, A2"
[ "$first" -eq "$(awk 'NR == 1 { print $1 }' <<<"$tracks")" ] || fail "first track $first differs from cd-info's"
for (( t = first; t <= last; t++ )); do
  at=$(( 10 * t + 30 ))
  row=$(awk -v t="$t" '$1 == t' <<<"$tracks")
  [ -n "$row" ] || { fail "track $t of the drive is not in cd-info's list"; continue; }
  read -r _ want_msf want_lsn want_type <<<"$row"
  [ "$(bcd "$(byte $(( at + 2 )))")" -eq "$t" ] || fail "track $t entry names track $(byte $(( at + 2 )))"
  [ "$(msf $(( at + 7 )))" = "$want_msf" ] || fail "track $t at $(msf $(( at + 7 ))), cd-info says $want_msf"
  [ "$(lsn_of "$(msf $(( at + 7 )))")" -eq "$want_lsn" ] || fail "track $t LSN differs from cd-info's $want_lsn"
  case "$want_type" in
    data|XA) [ $(( $(byte "$at") & 0x40 )) -ne 0 ] || fail "track $t is data for cd-info but not in the TOC" ;;
    *) fail "track $t is $want_type for cd-info, a data track for the drive" ;;
  esac
done
next=$(awk -v t="$last" '$1 == t + 1 || $1 == 170 { print $2; exit }' <<<"$tracks")
[ "$(msf 27)" = "$next" ] || fail "lead-out at $(msf 27), cd-info's next start is $next"

echo "cd-info:"
echo "$tracks"
echo "drive: tracks $first-$last, lead-out $(msf 27)"
[ "$failures" -eq 0 ]
