# Installs the Debian packages Pelagon needs that are missing. Sourced by the run and
# test commands; safe to run again.
PELAGON_PACKAGES=(
  cmake make g++ python3
  googletest libgtest-dev libgmock-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine64 xvfb xdotool x11-utils xnee imagemagick
  libcli11-dev nlohmann-json3-dev libxtst-dev libxi-dev libxres-dev libxext-dev libxft-dev
  zip
)

pelagon_install_deps() {
  local missing=() package
  for package in "${PELAGON_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}" </dev/null
}

# Configures and builds one build tree: pelagon_build DIR [cmake options...]. With
# PELAGON_BUILD_TARGET set (one target or several separated by spaces), only those are built.
pelagon_build() {
  local dir=$1
  shift
  cmake -S "$PELAGON_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)" ${PELAGON_BUILD_TARGET:+--target $PELAGON_BUILD_TARGET}
}
