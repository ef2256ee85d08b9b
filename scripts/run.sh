#!/usr/bin/env bash
# Builds Pelagon.exe and starts it under Wine. Without a display it starts a virtual
# one, waits for the main dialog, saves a screenshot and closes everything again.
set -euo pipefail
PELAGON_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PELAGON_ROOT/scripts/deps.sh"
pelagon_install_deps

BUILD=${PELAGON_BUILD_DIR:-$PELAGON_ROOT/build}
PELAGON_BUILD_TARGET=Pelagon pelagon_build "$BUILD/windows" -DCMAKE_TOOLCHAIN_FILE="$PELAGON_ROOT/cmake/mingw-w64-x86_64.cmake"
EXE="$BUILD/windows/Pelagon.exe"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A prefix of its own, kept between runs so only the first start pays for its set-up.
export WINEPREFIX=${WINEPREFIX:-$BUILD/wineprefix}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Preparing the Wine prefix $WINEPREFIX ..."
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
fi

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting $EXE on $DISPLAY"
  exec wine "$EXE"
fi

# No display: a virtual one, on the first free number.
number=90
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
export DISPLAY=":$number"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" >/dev/null 2>&1 || true
}
trap cleanup EXIT
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# Without a window manager Wine draws the caption bars itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1

echo "No display was set: started the virtual display $DISPLAY"
wine "$EXE" >/dev/null 2>&1 &
for _ in $(seq 300); do
  xdotool search --name '^Pelagon$' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
mkdir -p "$BUILD/screenshots"
SHOT="$BUILD/screenshots/pelagon.png"
import -window root -display "$DISPLAY" "$SHOT"
echo "Pelagon is running; screenshot of the screen saved to $SHOT"
