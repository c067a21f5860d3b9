#!/usr/bin/env bash
# Fails when a shared library or static archive under a prefix needs a C library or C++ runtime
# newer than Debian 12's, naming the package that brought the file and the symbol, so that such a
# package stops the set-up instead of the link.
# Usage: scripts/check-symbol-versions.sh <prefix>
#   <prefix>/FILES names the package of each file: "package path" lines, paths relative to it.
# Shared libraries carry symbol versions: GLIBC_2.37, GLIBCXX_3.4.31, CXXABI_1.3.14, GCC_13.0.0 and
# later are missing on Debian 12 (glibc 2.36, GCC 12). Objects in static archives carry no versions, so they
# are checked by name for the __isoc23_* functions (strtol, sscanf and the like) that C libraries
# from 2.38 on substitute when compiling C23 or GNU code.
set -euo pipefail
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <prefix>" >&2
  exit 2
fi
prefix=${1%/}
owners="$prefix/FILES"
[ -f "$owners" ] || owners=/dev/null

# Prints "file<TAB>member<TAB>symbol[@version]" for each undefined symbol of each library.
undefined_symbols() {
  local file rel magic
  while IFS= read -r -d '' file; do
    rel=${file#"$prefix"/}
    magic=
    LC_ALL=C read -r -n 7 magic <"$file" || true
    case "$magic" in
      '!<arch>')
        nm -A --undefined-only "$file" | awk -v f="$rel" -F'[ \t]+' \
          '{ m = $1; sub(/:$/, "", m); sub(/^.*:/, "", m); print f "\t" m "\t" $NF }' ;;
      $'\x7fELF'*)
        nm -D --undefined-only "$file" | awk -v f="$rel" '{ print f "\t\t" $NF }' ;;
      *) ;;  # a linker script or other text named like a library
    esac || { echo "$rel: cannot read its symbols" >&2; return 1; }
  done < <(find "$prefix/" -type f \( -name '*.a' -o -name '*.so' -o -name '*.so.*' \) -print0 | sort -z)
}

symbols=$(undefined_symbols)
awk -F'\t' -v owners="$owners" '
function newer(ver, limit,    a, b, na, nb, i) {
  na = split(ver, a, "."); nb = split(limit, b, ".")
  for (i = 1; i <= na || i <= nb; i++)
    if ((a[i] + 0) != (b[i] + 0)) return (a[i] + 0) > (b[i] + 0)
  return 0
}
BEGIN {
  while ((getline line < owners) > 0) {
    split(line, o, " ")
    owner[o[2]] = o[1]
  }
  # The newest version of each runtime that Debian 12 provides.
  have["GLIBC"] = "2.36"; have["GLIBCXX"] = "3.4.30"; have["CXXABI"] = "1.3.13"
  have["GCC"] = "12.0.0"
}
{
  file = $1; member = $2; sym = $3; ver = ""
  if (index(sym, "@")) { ver = sym; sub(/^[^@]*@+/, "", ver); sub(/@.*/, "", sym) }
  what = ""
  if (sym ~ /^__isoc23_/) what = sym " (C library 2.38 or later)"
  rt = ver; sub(/_[0-9.]+$/, "", rt); num = substr(ver, length(rt) + 2)
  if ((rt in have) && num ~ /^[0-9.]+$/ && newer(num, have[rt]))
    what = sym "@" ver " (Debian 12 has " rt "_" have[rt] ")"
  if (what == "") next
  where = file (member != "" ? "(" member ")" : "")
  pkg = (file in owner) ? owner[file] : "unknown package"
  line = pkg ": " where " needs " what
  if (!(line in seen)) { seen[line] = 1; print line > "/dev/stderr"; bad = 1 }
}
END {
  if (bad) {
    print "These newer-suite packages were built for a newer C library or C++ runtime than" \
      " Debian 12 has and cannot be linked here; see docs/building.md on newer Debian packages." \
      > "/dev/stderr"
    exit 1
  }
}
' <<<"$symbols"
