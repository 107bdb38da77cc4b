#!/usr/bin/env bash
# Sets up meshlark on Debian 12: installs the packages it needs when they are
# missing, then configures and builds it.
#
#   tools/setup.sh          build the viewer and its tools into build/
#   tools/setup.sh --test   also build with AddressSanitizer and UBSan into
#                           build-asan/, install the Node packages of the
#                           glTF checks (tests/gltf) and run every test in
#                           both builds
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-dev and file: cpack -G DEB works out the package's dependencies with them.
packages=(
  g++ cmake make
  libirrlicht-dev libirrlicht-doc libdevil-dev
  libgtest-dev googletest libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick libx11-dev
  dpkg-dev file
  libtinygltf-dev
)
# The glTF export's checks: the validator and three.js run on node, the page
# in Chromium; node may come from elsewhere than Debian, with npm beside it.
if [ "${1:-}" = "--test" ]; then
  packages+=(chromium)
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

. tools/install_packages.sh

build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DMESHLARK_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

# Nothing here reads standard input: the README pipes the driver letter
# through this script to the viewer.
install_missing_packages </dev/null
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ "${1:-}" = "--test" ]; then
  (cd tests/gltf && npm ci --no-audit --no-fund)
  build build-asan -DCMAKE_BUILD_TYPE=Debug -DMESHLARK_SANITIZE=ON -DMESHLARK_BENCHMARKS=OFF
  (cd build && ctest --output-on-failure -j2)
  (cd build-asan && ctest --output-on-failure -j2)
fi
