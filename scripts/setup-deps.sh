#!/usr/bin/env bash
# Installs everything the build and the tests need. Run as root; safe to run again.
#  - Debian 12 packages from scripts/debian-packages.txt
#  - newer Debian binary packages from scripts/newer-packages.txt, unpacked into a private
#    prefix under the dependency cache (never into the system)
#  - source packages (Dear ImGui), unpacked into the same prefix for our build to compile
#  - test tools from the npm registry (scripts/npm-tools.txt), installed under the dependency cache
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"

log() { echo "[setup-deps] $*" >&2; }

install_debian_packages() {
  local wanted missing=()
  wanted=$(grep -v '^\s*#' "$here/debian-packages.txt" | awk 'NF {print $1}')
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    log "Debian packages: all present"
    return
  fi
  log "Debian packages to install: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The archive address already configured for this machine (first deb.debian.org-style URI of
# the main archive, not the security one).
archive_uri() {
  local uri
  uri=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' \
          | grep -v -- '-security' | head -n1 || true)
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
            /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { log "no archive address found in the machine's apt sources"; exit 1; }
  echo "$uri"
}

fetch_newer_packages() {
  local key prefix work apt_dir
  key=$(sha256sum "$here/newer-packages.txt" | cut -c1-16)
  prefix="$VEMUX_DEPS_DIR/prefix-$key"
  if [ -f "$prefix/.complete" ]; then
    log "newer packages: cached in $prefix"
    ln -sfn "$prefix" "$VEMUX_DEPS_PREFIX"
    return
  fi
  mkdir -p "$VEMUX_DEPS_DIR"
  work=$(mktemp -d "$VEMUX_DEPS_DIR/work.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  apt_dir="$work/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/debs" "$work/src" "$work/root"

  local uri suites
  uri=$(archive_uri)
  suites=$(grep -v '^\s*#' "$here/newer-packages.txt" | awk 'NF {print $1}' | sort -u)
  : >"$apt_dir/sources.list"
  for s in $suites; do
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $s main" >>"$apt_dir/sources.list"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $s main" >>"$apt_dir/sources.list"
  done
  local apt_opts=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o Dir::State::status=/var/lib/dpkg/status
    -o Acquire::IndexTargets::deb::Contents-deb::DefaultEnabled=false
    -o APT::Sandbox::User=root -qq)
  log "newer packages: reading the package lists of $suites"
  apt-get "${apt_opts[@]}" update >/dev/null

  local binaries=() sources=() suite name
  while read -r suite name; do
    case "$name" in
      source:*) sources+=("${name#source:}/$suite") ;;
      *) binaries+=("$name/$suite") ;;
    esac
  done < <(grep -v '^\s*#' "$here/newer-packages.txt" | awk 'NF')

  (cd "$work/debs" && apt-get "${apt_opts[@]}" download "${binaries[@]}" >/dev/null)
  for deb in "$work"/debs/*.deb; do
    dpkg -x "$deb" "$work/root"
    echo "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)" >>"$work/root/MANIFEST"
  done
  # The packages' own files put everything under /usr; point their pkg-config files at the prefix.
  local final_usr="$prefix/usr"
  find "$work/root" -name '*.pc' -print0 | xargs -0 -r sed -i "s|^prefix=/usr\$|prefix=$final_usr|"

  mkdir -p "$work/root/src"
  for src in "${sources[@]}"; do
    (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "$src" >/dev/null)
    local orig
    orig=$(ls "$work"/src/"${src%%/*}"_*.orig.tar.* | head -n1)
    tar -xf "$orig" -C "$work/root/src"
    echo "source $(basename "$orig")" >>"$work/root/MANIFEST"
  done
  # A stable name for each unpacked source tree.
  for d in "$work"/root/src/*-*/; do
    d=${d%/}
    ln -sfn "$(basename "$d")" "$work/root/src/$(basename "$d" | sed 's/-[0-9].*//')"
  done

  touch "$work/root/.complete"
  rm -rf "$prefix"
  mv "$work/root" "$prefix"
  ln -sfn "$prefix" "$VEMUX_DEPS_PREFIX"
  log "newer packages: unpacked into $prefix"
  sed 's/^/[setup-deps]   /' "$prefix/MANIFEST" >&2
}

# Each line of npm-tools.txt is one package@version; npm's install scripts are not run.
install_npm_tools() {
  local dir="$VEMUX_DEPS_DIR/npm" wanted
  wanted=$(grep -v '^\s*#' "$here/npm-tools.txt" | awk 'NF {print $1}')
  if [ -f "$dir/.installed" ] && [ "$(cat "$dir/.installed")" = "$wanted" ]; then
    log "npm tools: present"
    return
  fi
  mkdir -p "$dir"
  # shellcheck disable=SC2086
  (cd "$dir" && npm install --ignore-scripts --no-audit --no-fund --prefix "$dir" $wanted >/dev/null)
  echo "$wanted" >"$dir/.installed"
  log "npm tools: installed $wanted"
}

install_debian_packages
fetch_newer_packages
install_npm_tools
