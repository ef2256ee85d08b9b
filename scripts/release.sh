#!/usr/bin/env bash
# Builds Pelagon.exe and mevtool.exe and packs the release archive
# build/release/Pelagon-<version>-windows-x64.zip (see scripts/package_release.sh); builds the
# native mevtool, its manual page and completions and packs build/release/mevtool_<version>_<arch>.deb
# (see scripts/package_deb.sh), which lintian must pass without an error or a warning.
#
#   scripts/release.sh [zip] [deb]
#
# builds both without an argument, else the ones named; prints each package's path.
set -euo pipefail
parts=${*:-zip deb}
for part in $parts; do
  case $part in
  zip | deb) ;;
  *)
    echo "usage: $0 [zip] [deb]" >&2
    exit 2
    ;;
  esac
done
wants() { [[ " $parts " == *" $1 "* ]]; }
PELAGON_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PELAGON_ROOT/scripts/deps.sh"
if wants deb; then
  pelagon_install_deps "${PELAGON_RELEASE_PACKAGES[@]}"
else
  pelagon_install_deps
fi

BUILD=${PELAGON_BUILD_DIR:-$PELAGON_ROOT/build}
# Without the diagnostics whatever the tree was configured with before: a benchmark's tree
# may have them on, and they must never ship.
if wants zip; then
  PELAGON_BUILD_TARGET="Pelagon mevtool" pelagon_build "$BUILD/windows" \
    -DCMAKE_TOOLCHAIN_FILE="$PELAGON_ROOT/cmake/mingw-w64-x86_64.cmake" -DPELAGON_DIAGNOSTICS=OFF
  "$PELAGON_ROOT/scripts/package_release.sh" "$BUILD/windows" "$BUILD/release"
fi

if wants deb; then
  PELAGON_BUILD_TARGET="mevtool mevtool_pages" pelagon_build "$BUILD/native" -DCMAKE_BUILD_TYPE=Release
  package=$("$PELAGON_ROOT/scripts/package_deb.sh" "$BUILD/native" "$BUILD/release")
  # lintian warns when run as root; it only reads the package.
  lintian --fail-on error,warning "$package" 2> >(grep -v 'running with root privileges' >&2)
  echo "$package"
fi
