#!/usr/bin/env bash
# Installs everything the build and the tests need. Run as root; safe to run again.
#  - Debian 12 packages from scripts/debian-packages.txt
#  - newer Debian binary packages from scripts/newer-packages.txt, unpacked into a private
#    prefix under the dependency cache (never into the system)
#  - source packages (Dear ImGui), unpacked into the same prefix for our build to compile
#  - test tools from the npm registry (scripts/npm-tools.txt), installed under the dependency cache
#  - the UI fonts, into the fonts folder of the dependency cache (the build copies them into
#    resources/fonts beside the bridge library)
# The newer packages are taken at the versions the list records as checked where a suite still
# offers them; their libraries are then checked against Debian 12's C library and C++ runtime,
# and Dear ImGui against the version our code is written for.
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

# Fails unless the unpacked Dear ImGui has the major and minor version of the checked one, which
# is what our code is written for; its interface changes between minor versions.
check_imgui_version() {
  local root=$1 checked want found
  checked=$(awk '!/^[ \t]*#/ && $2 == "source:imgui" {print $3}' "$here/newer-packages.txt")
  [ -n "$checked" ] || return 0
  want=$(sed -E 's/^([0-9]+:)?([0-9]+\.[0-9]+).*/\2/' <<<"$checked")
  found=$(sed -n -E 's/^#define IMGUI_VERSION[ \t]+"([^"]*)".*/\1/p' "$root/src/imgui/imgui.h" 2>/dev/null || true)
  if [ -z "$found" ]; then
    log "Dear ImGui: no version found in src/imgui/imgui.h of the unpacked source"
    exit 1
  fi
  case "$found" in
    "$want" | "$want".*) ;;
    *)
      log "Dear ImGui $found was unpacked, but the code is written for $want (checked with $checked)."
      log "Adapt the code to $found and record its version in scripts/newer-packages.txt, or name a suite there that still offers $want."
      exit 1 ;;
  esac
}

fetch_newer_packages() {
  local key prefix apt_dir
  key=$(sha256sum "$here/newer-packages.txt" | cut -c1-16)
  prefix="$VEMUX_DEPS_DIR/prefix-$key"
  if [ -f "$prefix/.complete" ]; then
    log "newer packages: cached in $prefix"
    ln -sfn "$prefix" "$VEMUX_DEPS_PREFIX"
    return
  fi
  mkdir -p "$VEMUX_DEPS_DIR"
  work=$(mktemp -d "$VEMUX_DEPS_DIR/work.XXXXXX")
  trap 'rm -rf "$work"' EXIT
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
  log "newer packages: reading the package lists of" $suites
  apt-get "${apt_opts[@]}" update >/dev/null

  # Compare the checked versions with what the suites offer today, and choose.
  local names choices
  names=$(grep -v '^\s*#' "$here/newer-packages.txt" | awk 'NF {sub(/^source:/, "", $2); print $2}' | sort -u)
  # shellcheck disable=SC2086
  apt-cache "${apt_opts[@]}" madison $names >"$work/offered"
  if ! choices=$(bash "$here/choose-newer-versions.sh" "$here/newer-packages.txt" "$work/offered" 2>"$work/report"); then
    sed 's/^/[setup-deps]   /' "$work/report" >&2
    log "newer packages: cannot take every package of scripts/newer-packages.txt; see docs/building.md on newer Debian packages"
    exit 1
  fi
  log "newer packages: versions"
  sed 's/^/[setup-deps]   /' "$work/report" >&2

  local binaries=() sources=() suite name version
  declare -A taken_from=()
  while read -r suite name version; do
    taken_from[$name]=$suite
    case "$name" in
      source:*) sources+=("${name#source:}=$version") ;;
      *) binaries+=("$name=$version") ;;
    esac
  done <<<"$choices"

  # The manifest records what was unpacked ("package version suite"); FILES names the package of
  # every file, for the symbol check's messages.
  (cd "$work/debs" && apt-get "${apt_opts[@]}" download "${binaries[@]}" >/dev/null)
  for deb in "$work"/debs/*.deb; do
    dpkg -x "$deb" "$work/root"
    name=$(dpkg-deb -f "$deb" Package)
    echo "$name $(dpkg-deb -f "$deb" Version) ${taken_from[$name]}" >>"$work/root/MANIFEST"
    dpkg-deb --fsys-tarfile "$deb" | tar -t | awk -v p="$name" '!/\/$/ {sub(/^\.\//, ""); print p, $0}' \
      >>"$work/root/FILES"
  done
  # The packages' own files put everything under /usr; point their pkg-config files at the prefix.
  local final_usr="$prefix/usr"
  find "$work/root" -name '*.pc' -print0 | xargs -0 -r sed -i "s|^prefix=/usr\$|prefix=$final_usr|"

  mkdir -p "$work/root/src"
  for src in "${sources[@]}"; do
    name=${src%%=*}
    (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "$src" >/dev/null)
    local orig
    orig=$(ls "$work"/src/"$name"_*.orig.tar.* | head -n1)
    tar -xf "$orig" -C "$work/root/src"
    echo "source:$name ${src#*=} ${taken_from[source:$name]}" >>"$work/root/MANIFEST"
    tar -tf "$orig" | awk -v p="source:$name" '!/\/$/ {print p, "src/" $0}' >>"$work/root/FILES"
  done
  # A stable name for each unpacked source tree.
  for d in "$work"/root/src/*-*/; do
    d=${d%/}
    ln -sfn "$(basename "$d")" "$work/root/src/$(basename "$d" | sed 's/-[0-9].*//')"
  done

  # Refuse what Debian 12 cannot link or our code cannot compile, before anything builds with it.
  if ! bash "$here/check-symbol-versions.sh" "$work/root" 2>"$work/symbols"; then
    sed 's/^/[setup-deps]   /' "$work/symbols" >&2
    log "newer packages: the check of their libraries failed; nothing was installed"
    exit 1
  fi
  check_imgui_version "$work/root"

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
  ensure_npm
  # shellcheck disable=SC2086
  (cd "$dir" && npm install --ignore-scripts --no-audit --no-fund --prefix "$dir" $wanted >/dev/null)
  echo "$wanted" >"$dir/.installed"
  log "npm tools: installed $wanted"
}

# Debian's nodejs comes without npm; other builds of nodejs bring their own.
ensure_npm() {
  if ! command -v npm >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm >/dev/null
  fi
}

# The fonts the ImGui layer loads: Roboto-Regular.ttf (the UI text font) from Debian's
# fonts-roboto-unhinted; NotoSansCJK-Regular.ttc (the UI's font for Chinese, Japanese and Korean
# text) from the installed fonts-noto-cjk; RobotoMono-Medium.ttf (the fixed-width and on-screen
# font) from npm; fa-solid-900.ttf (the icon font) from the Font Awesome Free package that
# npm-tools.txt pins. The stamp names the sources, so that a new pin copies the fonts again.
# The prompt-glyph font promptfont.otf is not fetched: the build generates it
# (scripts/make-prompt-font.py).
fetch_fonts() {
  local fonts="$VEMUX_DEPS_DIR/fonts" npm="$VEMUX_DEPS_DIR/npm/node_modules" scratch sources
  local cjk=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
  sources="fonts-roboto-unhinted fonts-noto-cjk @expo-google-fonts/roboto-mono@0.4.2 $(grep fontawesome "$here/npm-tools.txt")"
  if [ -f "$fonts/.complete" ] && [ "$(cat "$fonts/.complete")" = "$sources" ]; then
    log "fonts: cached in $fonts"
    return
  fi
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/vemux-fonts.XXXXXX")
  (cd "$scratch" && apt-get download -qq fonts-roboto-unhinted 2>/dev/null) || {
    apt-get update -qq
    (cd "$scratch" && apt-get download -qq fonts-roboto-unhinted 2>/dev/null)
  }
  dpkg -x "$scratch"/fonts-roboto-unhinted_*.deb "$scratch/roboto"
  ensure_npm
  npm install --ignore-scripts --no-audit --no-fund --silent --prefix "$scratch/npm" \
    @expo-google-fonts/roboto-mono@0.4.2
  rm -rf "$fonts"
  mkdir -p "$fonts"
  cp "$scratch/roboto/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf" "$fonts/"
  cp "$scratch/npm/node_modules/@expo-google-fonts/roboto-mono/500Medium/RobotoMono_500Medium.ttf" \
    "$fonts/RobotoMono-Medium.ttf"
  cp "$npm/@fortawesome/fontawesome-free/webfonts/fa-solid-900.ttf" "$fonts/"
  cp "$cjk" "$fonts/"
  rm -rf "$scratch"
  echo "$sources" >"$fonts/.complete"
  log "fonts: copied into $fonts"
}

install_debian_packages
fetch_newer_packages
install_npm_tools
fetch_fonts
