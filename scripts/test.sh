#!/usr/bin/env bash
# Runs every test on this machine: installs what is missing, starts the local
# Firebird server (and the print system for the printing tests), builds, runs
# the whole suite through CTest, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh
bash scripts/start-firebird.sh
if [ -f scripts/setup-cups.sh ]; then bash scripts/setup-cups.sh; fi

cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

cmake -G Ninja -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGUSTEL_SANITIZE=ON -DGUSTEL_UNIT_ONLY=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs" -L unit --timeout 600)
