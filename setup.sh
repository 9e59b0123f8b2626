#!/usr/bin/env bash
# Sets up a Debian 12 machine for ポムポロ, builds everything, then plays or tests.
#   bash setup.sh play   - install what is missing, build, start the game
#   bash setup.sh test   - install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"
what="${1:-play}"

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libmpg123-dev libepoxy-dev libfontconfig-dev libgtk-3-dev
  libtinyobjloader-dev libstb-dev libgtest-dev googletest fonts-ipafont-gothic
  lame sox libsox-fmt-mp3 xvfb xdotool x11-utils libx11-dev imagemagick gzip
  desktop-file-utils appstream shared-mime-info man-db dpkg-dev file gettext)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # A package run cut short earlier leaves dpkg refusing every install until
  # it is finished; finish it first.
  if [ -n "$(dpkg --audit 2>/dev/null)" ]; then
    DEBIAN_FRONTEND=noninteractive $sudo dpkg --configure -a
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

case "$what" in
  play) exec build/bin/pomporo ;;
  test) cd build && ctest --output-on-failure -j2 ;;
  *) echo "usage: bash setup.sh play|test" >&2; exit 2 ;;
esac
