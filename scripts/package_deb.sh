#!/usr/bin/env bash
# Packs mevtool from a built native tree into a Debian package:
#
#   scripts/package_deb.sh NATIVE_BUILD_DIR OUT_DIR
#
# writes OUT_DIR/mevtool_<version>_<arch>.deb holding what `cmake --install` puts under /usr
# (the stripped program, its manual page, its bash and zsh completions, its copyright and
# changelog), owned by root with fixed modes. Depends is what dpkg-shlibdeps finds the program
# needs. The version is the one the program prints. The same tree gives the same bytes: every
# time is the last commit's (SOURCE_DATE_EPOCH when it is set). The package is written beside its
# final name and renamed once complete.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 NATIVE_BUILD_DIR OUT_DIR" >&2
  exit 2
fi
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

program=$build/mevtool/mevtool
if [ ! -x "$program" ] || [ ! -f "$build/mevtool/pages/mevtool.1.gz" ]; then
  echo "$build holds no mevtool and pages: build the native tree first (targets mevtool mevtool_pages)" >&2
  exit 2
fi
version=$("$program" --version | sed -n 's/^mevtool //p')
arch=$(dpkg --print-architecture)
name=mevtool_${version}_$arch
maintainer="Pelagon maintainers <maintainers@users.noreply.c-seed-3b84e72f.example>"

stage=$(mktemp -d)
partial=$out/.$name.$$.deb
trap 'rm -rf "$stage" "$partial"' EXIT
# Where dpkg-shlibdeps expects a package's files: debian/PACKAGE.
root=$stage/debian/mevtool
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
# The compiler's own note of its version is of no use to anyone running the program.
strip --remove-section=.comment "$root/usr/bin/mevtool"

# dpkg-shlibdeps reads the package's name from debian/control and finds the package's root
# by its DEBIAN folder.
mkdir "$root/DEBIAN"
printf 'Source: mevtool\n\nPackage: mevtool\nArchitecture: any\n' >"$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O debian/mevtool/usr/bin/mevtool | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "dpkg-shlibdeps found no libraries for mevtool" >&2
  exit 2
fi

(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
installed_size=$(du -sk --apparent-size "$root/usr" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: mevtool
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Section: utils
Priority: optional
Description: reads, checks, reshapes and plays Pelagon's mouse scripts
 mevtool is the command-line companion of Pelagon, which records what is
 done with the mouse and plays it back. It reads, checks and describes .mev
 files, writes them in a text, CSV, JSON or xdotool form and reads them back,
 reshapes them (speed, pauses, chosen scripts, joins, screen positions),
 draws a script as an SVG picture and plays a script on an X display.
CONTROL

# Fixed modes whatever the umask, and one time for every file.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)}
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/mevtool"
find "$root" -exec touch -h -d "@$epoch" {} +
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" "$partial" >/dev/null
mv -f "$partial" "$out/$name.deb"
echo "$out/$name.deb"
