#!/usr/bin/env bash
# One door to Horde Town on Debian 12:
#   ./build.sh run [game flags]   install what is missing, build, play
#   ./build.sh test               install what is missing, build, run every test
#   ./build.sh bench [filter]     install what is missing, build, run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

what="${1:-run}"
[[ $# -gt 0 ]] && shift

bash tools/install-deps.sh

# Window tests need a display: without one, run them on a virtual one.
with_display() {
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
  else
    "$@"
  fi
}
jobs="$(nproc 2>/dev/null || echo 2)"

case "$what" in
  run)
    cmake --preset release -DHORDETOWN_TESTS=OFF -DHORDETOWN_BENCH=OFF >/dev/null
    cmake --build --preset release -j "$jobs" --target hordetown
    exec ./build/release/hordetown "$@"
    ;;
  test)
    cmake --preset release -DHORDETOWN_TESTS=ON >/dev/null
    cmake --build --preset release -j "$jobs"
    with_display ctest --preset release "$@"
    ;;
  bench)
    cmake --preset release -DHORDETOWN_BENCH=ON >/dev/null
    cmake --build --preset release -j "$jobs" --target hordetown_bench
    with_display ./build/release/hordetown_bench ${1:+--benchmark_filter="$1"}
    ;;
  *)
    echo "usage: ./build.sh run|test|bench [args]" >&2
    exit 2
    ;;
esac
