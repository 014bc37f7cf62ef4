#!/usr/bin/env bash
# Runs the program for real on demo databases: installs what is missing,
# builds, starts the local Firebird server, prepares the demo install folder
# (VELMORA_BARES, default /srv/velmora/bares) and starts the program on the
# desktop under the regional settings of the restaurants it serves
# (pt_BR.UTF-8). Without a display it starts a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export VELMORA_BARES=${VELMORA_BARES:-/srv/velmora/bares}
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh
bash scripts/start-firebird.sh
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target gustel-tablet tablet-sim
bash scripts/make-demo-folder.sh "$VELMORA_BARES"

export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
if [ -z "${DISPLAY:-}" ]; then
  echo "demo: there is no display (DISPLAY is not set)."
  echo "demo: starting a virtual one: Xvfb :99 -screen 0 1280x800x24 (to run it yourself:"
  echo "      Xvfb :99 -screen 0 1280x800x24 & DISPLAY=:99 $root/build/gustel-tablet)"
  if ! pgrep -f "Xvfb :99" >/dev/null; then
    nohup Xvfb :99 -screen 0 1280x800x24 >/dev/null 2>&1 &
    sleep 1
  fi
  export DISPLAY=:99
  # A window manager, so that the preview window opens maximised as it would on a desktop.
  pgrep -x openbox >/dev/null || (nohup openbox >/dev/null 2>&1 &)
  sleep 1
  echo "demo: a screenshot of the virtual display: DISPLAY=:99 import -window root shot.png"
fi
nohup "$root/build/gustel-tablet" >"$VELMORA_BARES/gustel-tablet.log" 2>&1 &
pid=$!
sleep 3
if kill -0 "$pid" 2>/dev/null; then
  echo "demo: gustel-tablet running (pid $pid) on display $DISPLAY, log in $VELMORA_BARES/gustel-tablet.log"
else
  echo "demo: gustel-tablet ended at once: an instance is already running (it was asked to come to the front)"
fi
cat <<MSG
demo: install folder $VELMORA_BARES
demo: play a tablet (see README.md), for example:
  VELMORA_BARES=$VELMORA_BARES $root/build/tablet-sim order --table 000012 --waiter 1 --slot 1 --code 153 --name "Suco de Laranja" --price 7.5 --quant 2 --text "sem gelo"
  VELMORA_BARES=$VELMORA_BARES $root/build/tablet-sim bill --table 000012 --persons 2
  kitchen tickets of slot 1 appear in $VELMORA_BARES/cozinha1.txt, of slot 2 in the cozinha2 table,
  bill checks in the preview window.
MSG
