#!/usr/bin/env bash
# Builds and runs the benchmarks (on demand; CI does not run them).
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/setup.sh"
BUILD="${BUILD_DIR:-$ROOT/build/bench}"
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTRIVALON_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "$JOBS" --target $(cd "$ROOT/bench" && ls *_bench.cpp | sed 's/\.cpp$//')
for b in "$BUILD"/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
