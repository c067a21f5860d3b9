# Shared settings of the set-up, build and test scripts. Sourced, not run.
: "${VEMUX_DEPS_DIR:=${XDG_CACHE_HOME:-$HOME/.cache}/vemux-deps}"
VEMUX_DEPS_PREFIX="$VEMUX_DEPS_DIR/prefix"
VEMUX_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
: "${CCACHE_DIR:=${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
# The compiler cache finds a compile's headers in the dependency file the build asks for (depend
# mode) instead of running the preprocessor first: a cold build takes about a twentieth less
# processor time, and a compile whose headers are unchanged still hits.
export CCACHE_DIR CCACHE_BASEDIR="$VEMUX_SOURCE_DIR" CCACHE_NOHASHDIR=true CCACHE_DEPEND=true
export VEMUX_DEPS_DIR VEMUX_DEPS_PREFIX VEMUX_SOURCE_DIR

# Python runs as Debian's own interpreter: it has the modules the set-up installs, and nothing stands
# in front of it, whereas a version manager's shim first on PATH costs about half a second per start
# (the fixtures and tests start Python hundreds of times). A folder of ours on PATH holds the link.
VEMUX_TOOLS_BIN="$VEMUX_DEPS_DIR/bin"
if [ -x /usr/bin/python3 ] && [ "$(readlink "$VEMUX_TOOLS_BIN/python3" 2>/dev/null)" != /usr/bin/python3 ]; then
  mkdir -p "$VEMUX_TOOLS_BIN"
  ln -sfn /usr/bin/python3 "$VEMUX_TOOLS_BIN/python3"
fi
case ":$PATH:" in
  *":$VEMUX_TOOLS_BIN:"*) ;;
  *) PATH="$VEMUX_TOOLS_BIN:$PATH" ;;
esac
export PATH

# Programs the scripts start take malloc's memory in transparent huge pages: compilers and tests
# then fault in far fewer pages, which costs much of their time on virtual machines (here clang
# compiles about a fifth faster and the plain suite takes a sixth less processor time).
case ":${GLIBC_TUNABLES:-}:" in
  *":glibc.malloc.hugetlb=1:"*) ;;
  *) GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1" ;;
esac
export GLIBC_TUNABLES
