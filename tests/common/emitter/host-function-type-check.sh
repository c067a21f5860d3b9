#!/usr/bin/env bash
# Usage: host-function-type-check.sh <C++ compiler> <source root> <snippet>
# The snippet compiles while it hands the call helpers Windows-convention functions only, and
# fails with an invalid conversion once it hands them a function of the host's own convention.
set -uo pipefail
cxx=$1 root=$2 snippet=$3
flags=(-std=c++20 -fsyntax-only -I"$root")
if ! "$cxx" "${flags[@]}" "$snippet"; then
  echo "the Windows-convention call does not compile"
  exit 1
fi
if out=$("$cxx" "${flags[@]}" -DPASS_HOST_CONVENTION "$snippet" 2>&1); then
  echo "a host-convention function was accepted"
  exit 1
fi
if ! grep -q "invalid conversion" <<<"$out"; then
  echo "$out"
  exit 1
fi
