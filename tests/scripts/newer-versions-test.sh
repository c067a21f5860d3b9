#!/usr/bin/env bash
# A dry run of the version choice against a made-up package listing in the form apt-cache madison
# prints, and the project's own list against a listing that offers exactly its checked versions.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
choose="$root/scripts/choose-newer-versions.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_line() {  # text line
  grep -qxF -- "$2" <<<"$1" || fail "missing line \"$2\" in:
$1"
}
expect_text() {  # text fragment
  grep -qF -- "$2" <<<"$1" || fail "missing \"$2\" in:
$1"
}

cat >"$tmp/offered" <<'LIST'
 libsame-dev |      1.0-1 | http://archive.example/debian trixie/main amd64 Packages
 libsame-dev |    1.0-1+b1 | http://archive.example/debian sid/main amd64 Packages
     libsame |      1.0-1 | http://archive.example/debian trixie/main Sources
libmoved-dev |      2.1-1 | http://archive.example/debian trixie/main amd64 Packages
libmoved-dev |      2.0-1 | http://archive.example/debian sid/main amd64 Packages
 libgone-dev |      3.1-1 | http://archive.example/debian trixie/main amd64 Packages
 libgone-dev |      3.2-1 | http://archive.example/debian sid/main amd64 Packages
   libonlyin |      4.0-1 | http://archive.example/debian trixie/main amd64 Packages
     widgets |   1.6+ds-1 | http://archive.example/debian sid/main amd64 Packages
     widgets |   1.5+ds-1 | http://archive.example/debian sid/main Sources
  libmissing |      6.0-1 | http://archive.example/debian sid/main amd64 Packages
LIST

# Each way of taking a package: the checked version from its own suite, the checked version from
# the other suite after its own moved, the offered version when the checked one is gone, and a
# source package that shares its name with a binary package of another version.
cat >"$tmp/list" <<'LIST'
# comment
trixie libsame-dev 1.0-1
trixie libmoved-dev 2.0-1

trixie libgone-dev 3.0-1
sid libonlyin 4.0-1
sid source:widgets 1.5+ds-1
LIST
if ! out=$(bash "$choose" "$tmp/list" "$tmp/offered" 2>"$tmp/report"); then
  fail "the choice failed: $(cat "$tmp/report")"
fi
report=$(cat "$tmp/report")
[ "$out" = "trixie libsame-dev 1.0-1
sid libmoved-dev 2.0-1
trixie libgone-dev 3.1-1
trixie libonlyin 4.0-1
sid source:widgets 1.5+ds-1" ] || fail "unexpected choice:
$out"
expect_text "$report" "libmoved-dev: trixie offers 2.1-1 now; the checked 2.0-1 is taken from sid"
expect_text "$report" "warning: libgone-dev: no suite offers the checked version 3.0-1 any more; trixie offers 3.1-1"
[ "$(grep -c 'libsame-dev\|widgets' <<<"$report")" -eq 2 ] || fail "a package taken as checked got a note:
$report"
# The report gives package, checked and offered version for each.
expect_line "$(awk '$1 == "libgone-dev" {print $1, $2, $3, $4}' <<<"$report")" "libgone-dev 3.0-1 3.1-1 (trixie)"

# A package its own suite lacks, with the checked version nowhere, stops the choice.
printf 'sid libonlyin 4.0-1\ntrixie libmissing 5.0-1\n' >"$tmp/list"
if bash "$choose" "$tmp/list" "$tmp/offered" >"$tmp/out" 2>"$tmp/report"; then
  fail "a package no suite can give was accepted"
fi
expect_text "$(cat "$tmp/report")" \
  "error: libmissing: trixie does not offer it, and no suite offers the checked version 5.0-1"
[ ! -s "$tmp/out" ] || fail "a failed choice still printed packages to fetch"

# A line without its checked version is refused with its place in the list.
printf 'trixie libsame-dev\n' >"$tmp/list"
if bash "$choose" "$tmp/list" "$tmp/offered" >/dev/null 2>"$tmp/report"; then
  fail "a line without a version was accepted"
fi
expect_text "$(cat "$tmp/report")" "$tmp/list:1: expected \"suite package checked-version\""

# The project's list is well formed and takes each checked version when its suite offers it.
awk '!/^[ \t]*(#|$)/ {
  name = $2; kind = "amd64 Packages"
  if (sub(/^source:/, "", name)) kind = "Sources"
  print name " | " $3 " | http://archive.example/debian " $1 "/main " kind
}' "$root/scripts/newer-packages.txt" >"$tmp/offered"
if ! out=$(bash "$choose" "$root/scripts/newer-packages.txt" "$tmp/offered" 2>"$tmp/report"); then
  fail "the project's list failed: $(cat "$tmp/report")"
fi
[ "$out" = "$(grep -v '^[[:space:]]*#' "$root/scripts/newer-packages.txt" | awk 'NF')" ] \
  || fail "the project's list was not taken as checked:
$out"

[ "$failures" -eq 0 ] || exit 1
echo "version choice: all cases pass"
