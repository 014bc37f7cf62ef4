#!/usr/bin/env bash
# Builds the Debian package of the program (CPack's DEB generator, rules in
# cmake/Packaging.cmake): BUILD_DIR/gustel-tablet_<version>-<revision>_<arch>.deb.
#   scripts/package.sh [BUILD_DIR]      (default: build-package)
# BUILD_DIR is the package's own build: the three packaged targets only,
# optimised with debug information (stripped when packaged), with the
# distribution's hardening flags (dpkg-buildflags, every hardening feature).
# Those flags are set on BUILD_DIR each time, so do not give it the folder of
# the test build. Needs the build dependencies (scripts/install-deps.sh).
# tests/package/package_test.sh checks the package with lintian and installs
# it; on the restaurant's computer: apt install ./BUILD_DIR/gustel-tablet_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/settings.sh
build=${1:-build-package}
jobs=$(nproc 2>/dev/null || echo 2)

# The flags Debian builds its own packages with; -ffile-prefix-map takes this
# folder (the repository) as the build's root.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
flags=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)"
  -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)"
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -G Ninja -S . -B "$build" "${flags[@]}" >/dev/null
else
  cmake -S . -B "$build" "${flags[@]}" >/dev/null
fi
start=$(date +%s)
cmake --build "$build" -j "$jobs" --target gustel-tablet tablet-sim VelmClientServ
echo "package: built in $(($(date +%s) - start)) s"
rm -f "$build"/gustel-tablet_*.deb
out=$(cd "$build" && cpack -G DEB 2>&1) || { echo "$out" >&2; exit 1; }
deb=$(ls "$build"/gustel-tablet_*.deb)
echo "package: $deb"
