#!/usr/bin/env bash
# Builds everything and runs every test with ctest: native unit tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), Windows-side tests under Wine, and
# end-to-end tests that drive the real Pelagon.exe on a virtual display.
set -euo pipefail
PELAGON_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PELAGON_ROOT/scripts/deps.sh"
pelagon_install_deps

BUILD=${PELAGON_BUILD_DIR:-$PELAGON_ROOT/build}
pelagon_build "$BUILD/native"
pelagon_build "$BUILD/sanitize" -DPELAGON_SANITIZE=ON
pelagon_build "$BUILD/windows" -DCMAKE_TOOLCHAIN_FILE="$PELAGON_ROOT/cmake/mingw-w64-x86_64.cmake"

status=0
passed=0
failed=0
for tree in native sanitize windows; do
  echo "== ctest: $tree"
  log=$(mktemp)
  if ctest --test-dir "$BUILD/$tree" --output-on-failure --timeout 600 --parallel "$(nproc)" 2>&1 | tee "$log"; then :; else status=1; fi
  # "N% tests passed, F tests failed out of T"
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    status=1
  fi
  rm -f "$log"
done
echo "all: $passed passed, $failed failed"
exit $status
