#!/usr/bin/env bash
# Builds Pelagon.exe and mevtool.exe and packs the release archive
# build/release/Pelagon-<version>-windows-x64.zip (see scripts/package_release.sh).
set -euo pipefail
PELAGON_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PELAGON_ROOT/scripts/deps.sh"
pelagon_install_deps

BUILD=${PELAGON_BUILD_DIR:-$PELAGON_ROOT/build}
# Without the diagnostics whatever the tree was configured with before: a benchmark's tree
# may have them on, and they must never ship.
PELAGON_BUILD_TARGET="Pelagon mevtool" pelagon_build "$BUILD/windows" \
  -DCMAKE_TOOLCHAIN_FILE="$PELAGON_ROOT/cmake/mingw-w64-x86_64.cmake" -DPELAGON_DIAGNOSTICS=OFF
"$PELAGON_ROOT/scripts/package_release.sh" "$BUILD/windows" "$BUILD/release"
