#!/usr/bin/env bash
# The benchmark command. Builds what it needs, starts a virtual display and Wine prefix of its
# own, and measures Pelagon under Wine: replay fidelity next to xdotool and cnee, capture of a
# burst of X input (with a diagnostic build that times the hook), and the processor time a
# playback costs. Prints a table and writes build/bench-wine/results.json, build/bench-wine/table.md
# and the plot build/bench-wine/replay-timing-error.svg, and keeps the run's figures in a file of
# its own, bench/runs/<UTC date-time>.json (or in $PELAGON_RUNS_DIR), from which
# bench/summaries/summarise_runs.py makes the results page's tables. Then runs the native file benchmark when the
# repository has it, unless the first argument is --wine-only. Other arguments go to
# bench/wine/wine_bench.py (e.g. --duration 30 for a shorter fidelity script). With --stops-only it
# measures only the stop latency, keeps the run file in bench/runs/stops/ and runs no native
# benchmark. Not part of the test command.
set -euo pipefail
PELAGON_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PELAGON_ROOT/scripts/deps.sh"
# xnee brings cnee, the second replayer the fidelity figures are held against; clang and
# its runtime build the fuzzer of the native measurements.
# stress-ng keeps both cores busy for the stop latency under load.
PELAGON_PACKAGES+=(xnee clang libclang-rt-14-dev stress-ng)
pelagon_install_deps

wine_only=0
if [ "${1:-}" = "--wine-only" ]; then
  wine_only=1
  shift
fi
for argument in "$@"; do
  if [ "$argument" = "--stops-only" ]; then wine_only=1; fi
done

started=$SECONDS
BUILD=${PELAGON_BUILD_DIR:-$PELAGON_ROOT/build}
OUT=$BUILD/bench-wine
PRODUCT=$BUILD/bench-windows
DIAGNOSTIC=$BUILD/bench-windows-diag
mkdir -p "$OUT"

# Only the programs the measurements run, not the test suites.
bench_build() {
  local dir=$1
  shift
  cmake -S "$PELAGON_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$PELAGON_ROOT/cmake/mingw-w64-x86_64.cmake" "$@" >/dev/null
  cmake --build "$dir" -j 2 --target "${targets[@]}"
}
echo "== building Pelagon and the test tools in $PRODUCT"
targets=(Pelagon mevtool TargetWindow WinProbe PlacementCost StopWatch)
bench_build "$PRODUCT" -DPELAGON_DIAGNOSTICS=OFF
echo "== building the diagnostic Pelagon in $DIAGNOSTIC"
targets=(Pelagon)
bench_build "$DIAGNOSTIC" -DPELAGON_DIAGNOSTICS=ON
# The native mevtool, which plays on the display beside xdotool and cnee.
NATIVE=$BUILD/bench-native-play
echo "== building the native mevtool in $NATIVE"
cmake -S "$PELAGON_ROOT" -B "$NATIVE" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$NATIVE" -j 2 --target mevtool

SESSION=$OUT/session.env
cleanup() { python3 "$PELAGON_ROOT/tests/e2e/session.py" cleanup "$SESSION" >/dev/null || true; }
trap cleanup EXIT
echo "== starting a display and Wine prefix"
python3 "$PELAGON_ROOT/tests/e2e/session.py" setup "$SESSION" --keeper "$PRODUCT/tests/tools/WinProbe.exe"

echo "== measuring under Wine"
python3 "$PELAGON_ROOT/bench/wine/wine_bench.py" --session "$SESSION" --build "$PRODUCT" \
  --diag-build "$DIAGNOSTIC" --mevtool "$NATIVE/mevtool/mevtool" --out "$OUT" --runs-dir "${PELAGON_RUNS_DIR:-$PELAGON_ROOT/bench/runs}" "$@"
cleanup
trap - EXIT

if [ "$wine_only" = 0 ] && [ -f "$PELAGON_ROOT/bench/run_native_bench.sh" ]; then
  echo "== native file benchmark"
  bash "$PELAGON_ROOT/bench/run_native_bench.sh"
fi
echo "== benchmark done in $((SECONDS - started)) s; figures in $OUT"
