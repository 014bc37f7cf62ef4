#!/usr/bin/env bash
# Runs every test on this machine: installs what is missing, starts the local
# Firebird server (and the print system for the printing tests), builds, runs
# the whole suite through CTest, builds the Debian package (in a build of
# its own, build-package: the three packaged targets with the distribution's
# hardening flags), checks it with lintian and tries it out
# (tests/package/package_test.sh), then runs the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#
# The printing tests get a print queue and a port of this run's own (a
# unique queue name, a port free at the start), so that two runs on one
# machine do not disturb each other; the queue is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/settings.sh
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh
bash scripts/start-firebird.sh

GUSTEL_TEST_QUEUE="$GUSTEL_TEST_QUEUE_PREFIX-$$-$(date +%s)-$RANDOM"
GUSTEL_TEST_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export GUSTEL_TEST_QUEUE GUSTEL_TEST_PORT
trap 'bash scripts/setup-cups.sh --remove' EXIT
bash scripts/setup-cups.sh

cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

bash scripts/package.sh build-package
bash tests/package/package_test.sh build-package/gustel-tablet_*.deb

cmake -G Ninja -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGUSTEL_SANITIZE=ON -DGUSTEL_UNIT_ONLY=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs" -L unit --timeout 600)
