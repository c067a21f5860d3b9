#!/usr/bin/env bash
# Chooses which version of each newer-suite package to fetch, comparing the version each was
# checked with against what the suites offer today.
# Usage: scripts/choose-newer-versions.sh <newer-packages.txt> <offered>
#   <offered> is what `apt-cache madison` prints for the packages over the newer suites.
# Prints one line "suite name version" per package, in the list's order; a version report
# (package, checked version, offered version) and any warning go to standard error.
# The checked version comes from the package's own suite, else from another suite that still
# offers it. When no suite does, the own suite's version is taken with a warning, and the checks
# after unpacking decide whether it still fits. Fails when a package cannot be taken at all.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <newer-packages.txt> <apt-cache madison output>" >&2
  exit 2
fi

awk -v list="$1" '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
function err(msg) { print msg > "/dev/stderr"; failed = 1 }

# The list: "suite name version"; source packages are named "source:name".
FNR == NR {
  if ($0 ~ /^[ \t]*(#|$)/) next
  if (NF != 3) {
    err(list ":" FNR ": expected \"suite package checked-version\", got \"" $0 "\"")
    next
  }
  n++; suite[n] = $1; name[n] = $2; checked[n] = $3
  if (!(($1) in known)) { known[$1] = 1; suites[++nsuites] = $1 }
  next
}

# apt-cache madison: " name | version | uri suite/component [arch] Packages|Sources". Asking
# for a binary package also lists its source package, so the kind decides which name a line is.
{
  if (split($0, f, "|") < 3) next
  pkg = trim(f[1]); ver = trim(f[2])
  nw = split(trim(f[3]), w, /[ \t]+/)
  if (pkg == "" || ver == "" || nw < 3) next
  if (w[nw] == "Sources") pkg = "source:" pkg
  else if (w[nw] != "Packages") next
  dist = w[2]; sub(/\/.*/, "", dist)
  has[dist, pkg, ver] = 1
  # madison lists the highest version of a suite first.
  if (!((dist, pkg) in offered)) offered[dist, pkg] = ver
  if (!(dist in known)) { known[dist] = 1; suites[++nsuites] = dist }
}

END {
  if (failed) exit 1
  wn = length("package"); wc = length("checked"); wo = length("offered")
  for (i = 1; i <= n; i++) {
    s = suite[i]; p = name[i]; c = checked[i]
    own[i] = ((s, p) in offered) ? offered[s, p] : "-"
    if ((s, p, c) in has) {
      from[i] = s; take[i] = c; how[i] = "checked"
    } else {
      from[i] = ""
      for (k = 1; k <= nsuites; k++)
        if ((suites[k], p, c) in has) { from[i] = suites[k]; break }
      if (from[i] != "") {
        take[i] = c; how[i] = "checked, from " from[i]
        notes[++nnotes] = p ": " s (own[i] == "-" ? " does not offer it" : " offers " own[i]) \
          " now; the checked " c " is taken from " from[i]
      } else if (own[i] != "-") {
        from[i] = s; take[i] = own[i]; how[i] = "OFFERED, NOT CHECKED"
        notes[++nnotes] = "warning: " p ": no suite offers the checked version " c " any more; " \
          s " offers " own[i] ", which is taken unchecked (when the build and the tests pass" \
          " with it, record it in scripts/newer-packages.txt)"
      } else {
        how[i] = "NOT OFFERED"
        elsewhere = ""
        for (k = 1; k <= nsuites; k++)
          if ((suites[k], p) in offered)
            elsewhere = elsewhere (elsewhere == "" ? " (" : ", ") suites[k] " offers " offered[suites[k], p]
        errors[++nerrors] = p ": " s " does not offer it, and no suite offers the checked version " c \
          (elsewhere == "" ? "" : elsewhere ")")
      }
    }
    if (length(p) > wn) wn = length(p)
    if (length(c) > wc) wc = length(c)
    if (length(own[i]) + length(s) + 3 > wo) wo = length(own[i]) + length(s) + 3
  }
  fmt = "%-" wn "s  %-" wc "s  %-" wo "s  %s\n"
  printf fmt, "package", "checked", "offered", "taken" > "/dev/stderr"
  for (i = 1; i <= n; i++)
    printf fmt, name[i], checked[i], own[i] " (" suite[i] ")", how[i] > "/dev/stderr"
  for (k = 1; k <= nnotes; k++) print notes[k] > "/dev/stderr"
  for (k = 1; k <= nerrors; k++) print "error: " errors[k] > "/dev/stderr"
  if (nerrors) exit 1
  for (i = 1; i <= n; i++) print from[i], name[i], take[i]
}
' "$1" "$2"
