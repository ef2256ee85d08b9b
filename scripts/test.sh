#!/usr/bin/env bash
# Builds everything and runs every test with ctest: native unit tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), Windows-side tests under Wine, and
# end-to-end tests that drive the real Pelagon.exe on a virtual display.
set -euo pipefail
PELAGON_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PELAGON_ROOT/scripts/deps.sh"
pelagon_install_deps

BUILD=${PELAGON_BUILD_DIR:-$PELAGON_ROOT/build}
work=$(mktemp -d)
background=()
children() {
  cat /proc/"$1"/task/*/children 2>/dev/null || true
}
# Whatever still runs in the background when this script ends early goes with it.
finish() {
  local pid
  for pid in "${background[@]}"; do
    kill $(children "$pid") "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT

pelagon_build "$BUILD/windows" -DCMAKE_TOOLCHAIN_FILE="$PELAGON_ROOT/cmake/mingw-w64-x86_64.cmake"

ctest_tree() {
  ctest --test-dir "$BUILD/$1" --output-on-failure --timeout 600 --parallel "$(nproc)"
}

# The Wine tests spend most of their time waiting for windows and pauses. The two native trees
# build meanwhile, only on processor time nothing else wants (SCHED_IDLE), so they never hold up
# a process the timed tests wait for. Their output is shown once the Wine tests are done.
echo "== ctest: windows"
(ctest_tree windows 2>&1 | tee "$work/windows.log") &
background+=($!)
wine_tests=$!
(
  chrt --idle -p 0 "$BASHPID" || renice -n 19 -p "$BASHPID" >/dev/null ||
    echo "could not lower the native builds' priority; they compete with the Wine tests"
  # These trees exist only to run the tests, so they carry no debug information, which makes
  # the test files' compile half again as long. The sanitizer tree keeps line numbers for its
  # reports (-g1) at -O1, which halves its compile, and builds only the test executables.
  pelagon_build "$BUILD/native" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
  PELAGON_BUILD_TARGET=native_tests pelagon_build "$BUILD/sanitize" -DPELAGON_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1 -DNDEBUG"
) >"$work/native-builds.log" 2>&1 &
background+=($!)
native_builds=$!

# Back to normal priority once the Wine tests are done: on a machine busy with other work, an
# idle-time build would hardly move.
normal_priority() {
  local child
  chrt --other -p 0 "$1" >/dev/null 2>&1 || true
  for child in $(children "$1"); do
    normal_priority "$child"
  done
}

status=0
if wait "$wine_tests"; then :; else status=1; fi
normal_priority "$native_builds"
echo "== build: native and sanitize (while the Wine tests ran)"
if wait "$native_builds"; then built=1; else built=0; fi
background=()
cat "$work/native-builds.log"
if [ "$built" = 0 ]; then
  echo "the native or sanitize build failed"
  exit 1
fi
for tree in native sanitize; do
  echo "== ctest: $tree"
  if ctest_tree "$tree" 2>&1 | tee "$work/$tree.log"; then :; else status=1; fi
done

passed=0
failed=0
for tree in native sanitize windows; do
  # "N% tests passed, F tests failed out of T"
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$work/$tree.log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    status=1
  fi
done
echo "all: $passed passed, $failed failed"
exit $status
