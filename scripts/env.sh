# Shared settings of the set-up, build and test scripts. Sourced, not run.
: "${VEMUX_DEPS_DIR:=${XDG_CACHE_HOME:-$HOME/.cache}/vemux-deps}"
VEMUX_DEPS_PREFIX="$VEMUX_DEPS_DIR/prefix"
VEMUX_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
: "${CCACHE_DIR:=${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export CCACHE_DIR CCACHE_BASEDIR="$VEMUX_SOURCE_DIR" CCACHE_NOHASHDIR=true
export VEMUX_DEPS_DIR VEMUX_DEPS_PREFIX VEMUX_SOURCE_DIR
