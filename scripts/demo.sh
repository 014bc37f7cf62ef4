#!/usr/bin/env bash
# Runs the program for real on demo databases: installs what is missing,
# builds, starts the local Firebird server, prepares the demo install folder
# (VELMORA_BARES, default /srv/velmora/bares) and starts the program on the
# desktop under the regional settings of the restaurants it serves
# (pt_BR.UTF-8). Without a display it starts a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/settings.sh
root=$(pwd)
export VELMORA_BARES=${VELMORA_BARES:-$GUSTEL_DEFAULT_BARES}
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh
bash scripts/start-firebird.sh
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target gustel-tablet tablet-sim
bash scripts/make-demo-folder.sh "$VELMORA_BARES"

export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
virtual=""
if [ -z "${DISPLAY:-}" ]; then
  echo "demo: there is no display (DISPLAY is not set)."
  d=$GUSTEL_DEMO_DISPLAY
  virtual="Xvfb $d -screen 0 1280x800x24"
  echo "demo: starting a virtual one: $virtual"
  if ! pgrep -f "Xvfb $d" >/dev/null; then
    nohup Xvfb "$d" -screen 0 1280x800x24 >/dev/null 2>&1 &
    sleep 1
  fi
  export DISPLAY=$d
  # A window manager, so that the preview window opens maximised as it would on a desktop.
  pgrep -x openbox >/dev/null || (nohup openbox >/dev/null 2>&1 &)
  sleep 1
  echo "demo: a screenshot of the virtual display: DISPLAY=$d import -window root shot.png"
fi
# The program writes its own log file in the install folder; its standard
# error (the same lines, and anything said before the log file opens) goes
# apart, so that the two never write over each other.
out=${TMPDIR:-/tmp}/gustel-tablet-demo.out
nohup "$root/build/gustel-tablet" >"$out" 2>&1 &
pid=$!
sleep 3
if kill -0 "$pid" 2>/dev/null; then
  echo "demo: gustel-tablet running (pid $pid) on display $DISPLAY, log in $VELMORA_BARES/gustel-tablet.log"
  echo "demo: (its standard error in $out)"
elif wait "$pid"; then
  echo "demo: gustel-tablet ended at once: an instance is already running (it was asked to come to the front)"
else
  echo "demo: gustel-tablet ended at once with an error; its output ($out):"
  cat "$out"
  exit 1
fi
echo "demo: install folder $VELMORA_BARES"
# Everything the program takes from its environment here: the display, the
# regional settings and the install folder.
echo "demo: to run the program again yourself (once this one has ended):"
[ -n "$virtual" ] && echo "  $virtual &   # unless it still runs"
printf '  DISPLAY=%q LANG=%q LC_ALL=%q VELMORA_BARES=%q %q\n' "$DISPLAY" "$LANG" "$LC_ALL" "$VELMORA_BARES" \
  "$root/build/gustel-tablet"
echo "demo: play a tablet with the commands of README.md (\"Playing a tablet\"):"
echo "  export VELMORA_BARES=$VELMORA_BARES"
# The README's own commands, so that both always agree.
sed -n 's|^build/tablet-sim |  '"$root"'/build/tablet-sim |p' README.md
echo "demo: kitchen tickets of slot 1 appear in $VELMORA_BARES/cozinha1.txt, of slot 2 in the cozinha2 table,"
echo "demo: bill checks in $VELMORA_BARES/contas.txt (each one replaces the one before)."
# The kitchen screen as gustel-tablet.ini has it now ("Opções" may have
# changed it).
ini_value() { sed -n "s/^$1=//p" "$VELMORA_BARES/gustel-tablet.ini" 2>/dev/null | tr -d '\r' | head -1; }
port=$(ini_value porta)
pin=$(ini_value pin)
if [ "${port:-8085}" != 0 ]; then
  host=$(hostname -I 2>/dev/null | awk '{print $1}')
  echo "demo: the kitchen screen, in a browser of this network: http://${host:-127.0.0.1}:${port:-8085}/cozinha"
  echo "demo:   (on this computer http://127.0.0.1:${port:-8085}/cozinha), kitchen PIN ${pin:-none set: it only shows};"
  echo "demo:   the relay's state at /status.html, its figures at /metrics; \"Opções\" on the main window changes them."
fi
