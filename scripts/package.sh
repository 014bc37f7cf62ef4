#!/usr/bin/env bash
# Builds the Debian package of the program (CPack's DEB generator, rules in
# cmake/Packaging.cmake): BUILD_DIR/gustel-tablet_<version>_<arch>.deb.
#   scripts/package.sh [BUILD_DIR]      (default: build-package, a Release build)
# Needs the build dependencies (scripts/install-deps.sh). Install the package
# with: apt install ./BUILD_DIR/gustel-tablet_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/settings.sh
build=${1:-build-package}
jobs=$(nproc 2>/dev/null || echo 2)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  cmake -S . -B "$build" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target gustel-tablet tablet-sim VelmClientServ
rm -f "$build"/gustel-tablet_*.deb
out=$(cd "$build" && cpack -G DEB 2>&1) || { echo "$out" >&2; exit 1; }
deb=$(ls "$build"/gustel-tablet_*.deb)
echo "package: $deb"
