#!/usr/bin/env bash
# Sets up a Debian 12 machine for ポムポロ, builds everything, then plays or tests.
#   bash setup.sh play    - install what is missing, build, start the game
#   bash setup.sh test    - install what is missing, build, run every test
#   bash setup.sh web     - also the browser version: build-web/ for any static web server
#   bash setup.sh webtest - the browser version, then its tests in headless Chromium
set -euo pipefail
cd "$(dirname "$0")"
what="${1:-play}"
case "$what" in
  play|test|web|webtest) ;;
  *) echo "usage: bash setup.sh play|test|web|webtest" >&2; exit 2 ;;
esac

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libmpg123-dev libepoxy-dev libfontconfig-dev libgtk-3-dev
  libtinyobjloader-dev libstb-dev libgtest-dev googletest fonts-ipafont-gothic
  lame sox libsox-fmt-mp3 xvfb xdotool x11-utils libx11-dev imagemagick gzip
  desktop-file-utils appstream shared-mime-info man-db dpkg-dev file)
# The browser version: Emscripten (with its ready-built system libraries),
# Chromium for the tests, and the font tools that cut the page's font.
if [ "$what" = web ] || [ "$what" = webtest ]; then
  packages+=(emscripten chromium python3-fonttools python3-brotli)
  command -v npm >/dev/null || packages+=(npm)
fi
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

web_build() {
  # Emscripten's compiler needs Debian's JavaScript modules, which a Node
  # from elsewhere does not search.
  export NODE_PATH=/usr/share/nodejs
  emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOMPORO_DATA_BIN="$PWD/build/bin/Data.bin"
  cmake --build build/web
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
}

case "$what" in
  play) exec build/bin/pomporo ;;
  test) cd build && ctest --output-on-failure -j2 ;;
  web)
    web_build
    echo "The browser version is in build-web/; try it with"
    echo "  python3 -m http.server --bind 127.0.0.1 8000 --directory build-web"
    echo "and open http://127.0.0.1:8000/ in a browser."
    ;;
  webtest)
    web_build
    node tests/web/driver.mjs
    ;;
esac
