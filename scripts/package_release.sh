#!/usr/bin/env bash
# Packs a built Windows tree into the release archive:
#
#   scripts/package_release.sh WINDOWS_BUILD_DIR OUT_DIR
#
# writes OUT_DIR/Pelagon-<version>-windows-x64.zip holding one folder of that name with the
# stripped Pelagon.exe and mevtool.exe, README.md and SHA256SUMS (sha256sum's format, covering
# the other three). The version is the project's, as the build wrote it for the version block.
# The archive is written beside its final name and renamed once complete.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 WINDOWS_BUILD_DIR OUT_DIR" >&2
  exit 2
fi
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

header=$build/generated/PelagonVersion.h
version=$(sed -n 's/^#define PELAGON_VERSION "\(.*\)"$/\1/p' "$header" 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "$header holds no version: configure the Windows tree first" >&2
  exit 2
fi
for program in Pelagon.exe mevtool.exe; do
  if [ ! -f "$build/$program" ]; then
    echo "$build/$program is missing: build the Windows tree first" >&2
    exit 2
  fi
done

# The time stamp in a program's PE header: the word 8 bytes into the header, whose offset
# is the word at 0x3C.
pe_time_stamp() {
  local header
  header=$(od -An -t u4 --endian=little -j 60 -N 4 "$1" | tr -d ' ')
  od -An -t u4 --endian=little -j $((header + 8)) -N 4 "$1" | tr -d ' '
}

name=Pelagon-$version-windows-x64
stage=$(mktemp -d)
partial=$out/.$name.$$.zip
trap 'rm -rf "$stage" "$partial"' EXIT
mkdir "$stage/$name"
for program in Pelagon.exe mevtool.exe; do
  # strip writes the time it runs into the header unless SOURCE_DATE_EPOCH names one; it keeps
  # the program's own (the link writes none), so the archive holds what the build made.
  SOURCE_DATE_EPOCH=$(pe_time_stamp "$build/$program") \
    x86_64-w64-mingw32-strip --strip-all -o "$stage/$name/$program" "$build/$program"
done
cp "$repo/README.md" "$stage/$name/README.md"
(cd "$stage/$name" && sha256sum Pelagon.exe mevtool.exe README.md >SHA256SUMS)

# The same inputs give the same archive: fixed times (the last commit's, when there is one),
# fixed modes whatever the umask, a fixed order and no extra attributes.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)}
chmod 755 "$stage/$name" "$stage/$name/Pelagon.exe" "$stage/$name/mevtool.exe"
chmod 644 "$stage/$name/README.md" "$stage/$name/SHA256SUMS"
touch -d "@$epoch" "$stage/$name" "$stage/$name"/*
(cd "$stage" && TZ=UTC zip -X -q "$partial" "$name/" "$name/Pelagon.exe" "$name/mevtool.exe" \
  "$name/README.md" "$name/SHA256SUMS")
mv -f "$partial" "$out/$name.zip"
echo "$out/$name.zip"
