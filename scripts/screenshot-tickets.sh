#!/usr/bin/env bash
# Takes docs/tickets-window.png: the tickets window under Xvfb with the
# openbox window manager (when installed), on fresh databases in a temporary
# install folder that tickets-preview fills with sample tickets, on a 1024 x 768
# screen (the smallest it is made for).
#   scripts/screenshot-tickets.sh BUILD_DIR [DISPLAY]
# DISPLAY is the virtual display to start (:96 unless given); it must be free.
set -euo pipefail
build=${1:?build folder holding tickets-preview}
display=${2:-:96}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/settings.sh"
folder=$(mktemp -d /tmp/gustel-shot-XXXXXX)
chmod 777 "$folder"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$folder"
}
trap cleanup EXIT
bash "$here/scripts/create-db.sh" main "$folder/VELMGUSTEL16.FDB" --async >/dev/null
bash "$here/scripts/create-db.sh" tablet "$folder/VELMPALMS.FDB" --async >/dev/null
export VELMORA_BARES="$folder" LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
export DISPLAY=$display
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi
"$build/tickets-preview" --quit-after 8 &
tool=$!
pids+=("$tool")
id=
for _ in $(seq 1 50); do
  id=$(xwininfo -root -tree | awk '/"Tickets"/ && !found { print $1; found = 1 }')
  [ -n "$id" ] && break
  sleep 0.2
done
[ -n "$id" ] || { echo "screenshot-tickets: the tickets window did not appear" >&2; exit 1; }
sleep 2
import -frame -window "$id" "$here/docs/tickets-window.png"
wait "$tool" || true
echo "screenshot: $here/docs/tickets-window.png"
