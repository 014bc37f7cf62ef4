#!/usr/bin/env bash
# Takes docs/kitchen-screen.png (a fresh ticket, an amber one, a red one not
# printed) and docs/status-page.png (/status.html at a phone's width): the
# browser test of the kitchen screen run with GUSTEL_SCREENSHOTS, in headless
# Chromium, on the built program with a temporary install folder.
#   scripts/screenshot-kitchen.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder holding gustel-tablet}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
GUSTEL_SCREENSHOTS="$here/docs" GUSTEL_SOURCE_DIR="$here" GUSTEL_BINARY_DIR="$build" \
  PYTHONPATH="$here/tests/browser" /usr/bin/python3 "$here/tests/browser/kitchen_screen_test.py" KitchenScreen
ls -l "$here/docs/kitchen-screen.png" "$here/docs/status-page.png"
