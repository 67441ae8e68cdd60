# Shared settings of the project's scripts; sourced, not run.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# CI builds in a fresh clone elsewhere: keep ccache hits across folders.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
JOBS="${JOBS:-$(nproc)}"

# configure_build <build-dir> [cmake args...]
configure_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}
