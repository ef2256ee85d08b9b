#!/bin/bash
# Plays the fidelity script with Pelagon right after the Open dialog, sampling its threads
# (bench/wine/find_stalls.py), on a display and Wine prefix of its own, over the builds that
# bench/run_bench.sh made. Arguments go to find_stalls.py (--plays N, --settle N).
set -euo pipefail
PELAGON_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${PELAGON_BUILD_DIR:-$PELAGON_ROOT/build}
PRODUCT=$BUILD/bench-windows
OUT=$BUILD/bench-stalls
mkdir -p "$OUT"
SESSION=$OUT/session.env
cleanup() { python3 "$PELAGON_ROOT/tests/e2e/session.py" cleanup "$SESSION" >/dev/null || true; }
trap cleanup EXIT
python3 "$PELAGON_ROOT/tests/e2e/session.py" setup "$SESSION" --keeper "$PRODUCT/tests/tools/WinProbe.exe"
python3 "$PELAGON_ROOT/bench/wine/find_stalls.py" --session "$SESSION" --build "$PRODUCT" --out "$OUT" "$@"
