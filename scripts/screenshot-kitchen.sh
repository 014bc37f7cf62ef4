#!/usr/bin/env bash
# Takes docs/kitchen-screen.png (twelve tickets at 1280 x 800: fresh, amber,
# red, one not printed, one selected), docs/kitchen-screen-1024x600.png (the
# same on a small tablet) and docs/status-page.png (/status.html at a
# phone's width): the browser tests of the kitchen screen run with
# GUSTEL_SCREENSHOTS, in headless Chromium, on the built program with a
# temporary install folder.
#   scripts/screenshot-kitchen.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder holding gustel-tablet}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
GUSTEL_SCREENSHOTS="$here/docs" GUSTEL_SOURCE_DIR="$here" GUSTEL_BINARY_DIR="$build" \
  PYTHONPATH="$here/tests/browser" /usr/bin/python3 "$here/tests/browser/kitchen_screen_test.py" KitchenScreen TwelveTickets
ls -l "$here/docs/kitchen-screen.png" "$here/docs/kitchen-screen-1024x600.png" "$here/docs/status-page.png"
