#!/usr/bin/env bash
# Takes docs/main-window.png: the main window under Xvfb, with a fresh tablet
# database and a sample settings file in a temporary install folder.
#   scripts/screenshot-main.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder holding palms-preview}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/settings.sh"
folder=$(mktemp -d /tmp/gustel-shot-XXXXXX)
chmod 777 "$folder"
trap 'rm -rf "$folder"' EXIT
bash "$here/scripts/create-db.sh" tablet "$folder/VELMPALMS.FDB" >/dev/null
printf 'Impressora Caixa\r\nImpressora Cozinha\r\n7\r\n7\r\nMonitor Cozinha\r\nNao Imprimir\r\nVisualizar\r\nN\r\n\r\n\r\n\r\n\r\n\r\n8\r\n\r\n\r\n\r\n\r\n\r\n' \
  > "$folder/ImpPalm.INI"
export VELMORA_BARES="$folder"
# The screen is as large as the window's client area, which it fills.
xvfb-run -a -s "-screen 0 587x437x24" bash -c "
  '$build/palms-preview' --quit-after 5 &
  sleep 3
  import -window root '$here/docs/main-window.png'
  wait
"
echo "screenshot: $here/docs/main-window.png"
