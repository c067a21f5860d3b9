#!/usr/bin/env bash
# The symbol check over a prefix of small libraries built here: archives that do and do not call
# __isoc23_strtol, and shared libraries bound to runtime versions on both sides of Debian 12's.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-symbol-versions.sh"
cc=${CC:-cc}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A stand-in runtime whose symbols carry the version names of the real ones.
cat >"$tmp/runtime.map" <<'MAP'
GLIBC_2.4 { global: rt_glibc_2_4; local: *; };
GLIBC_2.36 { global: rt_glibc_2_36; };
GLIBC_2.38 { global: rt_glibc_2_38; };
GLIBCXX_3.4.30 { global: rt_glibcxx_3_4_30; };
GLIBCXX_3.4.31 { global: rt_glibcxx_3_4_31; };
MAP
printf 'void rt_%s(void) {}\n' glibc_2_4 glibc_2_36 glibc_2_38 glibcxx_3_4_30 glibcxx_3_4_31 >"$tmp/runtime.c"
"$cc" -shared -fPIC -Wl,--version-script="$tmp/runtime.map" -o "$tmp/libruntime.so" "$tmp/runtime.c"

# Each library is built once, then placed into the prefixes with the package it stands for.
built="$tmp/built"
mkdir -p "$built"
plain='#include <stdlib.h>
long parse(const char* s) { return strtol(s, 0, 10); }'
isoc23='long __isoc23_strtol(const char*, char**, int);
long parse(const char* s) { return __isoc23_strtol(s, 0, 10); }'
for a in plain isoc23; do
  printf '%s\n' "${!a}" >"$tmp/$a.c"
  "$cc" -c -o "$tmp/$a.o" "$tmp/$a.c"
  ar rcs "$built/lib$a.a" "$tmp/$a.o"
done
for f in glibc_2_4 glibc_2_36 glibc_2_38 glibcxx_3_4_30 glibcxx_3_4_31; do
  printf 'void rt_%s(void);\nvoid use(void) { rt_%s(); }\n' "$f" "$f" >"$tmp/$f.c"
  "$cc" -shared -fPIC -o "$built/lib$f.so.1.0" "$tmp/$f.c" -L"$tmp" -lruntime
done

lib="usr/lib/x86_64-linux-gnu"
place() {  # prefix package file
  mkdir -p "$1/$lib"
  cp "$built/$3" "$1/$lib/"
  case "$3" in *.so.*) ln -sf "$3" "$1/$lib/${3%.0}" ;; esac
  echo "$2 $lib/$3" >>"$1/FILES"
}

# Everything Debian 12 can link: the check passes quietly.
good="$tmp/good"
place "$good" libplain-dev libplain.a
place "$good" libold1 libglibc_2_4.so.1.0
place "$good" libedge1 libglibc_2_36.so.1.0
place "$good" libcxx1 libglibcxx_3_4_30.so.1.0
if ! out=$(bash "$check" "$good" 2>&1); then fail "a prefix Debian 12 can link was refused: $out"; fi
[ -z "$out" ] || fail "a passing check printed: $out"

# Each file that needs a newer runtime is named with its package and symbol; the others are not.
bad="$tmp/bad"
place "$bad" libplain-dev libplain.a
place "$bad" libparse-dev libisoc23.a
place "$bad" libnewc1 libglibc_2_38.so.1.0
place "$bad" libnewcxx1 libglibcxx_3_4_31.so.1.0
place "$bad" libedge1 libglibc_2_36.so.1.0
if out=$(bash "$check" "$bad" 2>&1); then fail "a prefix needing newer runtimes passed"; fi
for want in \
  "libparse-dev: $lib/libisoc23.a(isoc23.o) needs __isoc23_strtol" \
  "libnewc1: $lib/libglibc_2_38.so.1.0 needs rt_glibc_2_38@GLIBC_2.38" \
  "libnewcxx1: $lib/libglibcxx_3_4_31.so.1.0 needs rt_glibcxx_3_4_31@GLIBCXX_3.4.31"; do
  grep -qF -- "$want" <<<"$out" || fail "missing \"$want\" in: $out"
done
for unwanted in libplain-dev libedge1; do
  ! grep -qF -- "$unwanted" <<<"$out" || fail "$unwanted was named in: $out"
done

[ "$failures" -eq 0 ] || exit 1
echo "symbol check: all cases pass"
