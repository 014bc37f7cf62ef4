#!/usr/bin/env bash
# Prepares a demo install folder: demo databases with open tables, items and
# waiters (db/demo-main.sql), setup.INI, fonte.INI, the client library's
# answers, the settings file and the program's own (the kitchen screen on). Files that exist are left as they
# are: remove the folder to start again from the demo's data.
#   scripts/make-demo-folder.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/settings.sh"
dir=${1:?folder}
install -d -m 0775 "$dir"
chgrp firebird "$dir" 2>/dev/null || chmod 0777 "$dir"

# Text files of the install folder are Windows-1252 with CR LF line ends.
put() {  # put FILE LINE...
  local f="$dir/$1"; shift
  [ -e "$f" ] && return 0
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP1252 >"$f"
}

put VelmClientServ.ini "nil" "Bar do Zé"
put fonte.INI "9"
put setup.INI "Taxa de Serviço 10%" "10" "3" "" "" "" "" "" "" "" \
  "Obrigado pela preferência!" "Volte sempre" "" "" "" "" "" "" "" "" "" "" "Couvert artístico"
# As a bar would have it: bill checks to the cashier's printer, here the file
# contas.txt ("Informar Porta" with the address of the "Imp 0" box, line 14),
# not to the preview window, which holds the relay while it is open; kitchen
# slot 1 to the file cozinha1.txt (line 15), slot 2 to the kitchen monitor
# table.
put ImpPalm.INI "Informar Porta" "Informar Porta" "7" "7" "Monitor Cozinha" "Nao Imprimir" "Nao Imprimir" "N" \
  "" "" "" "" "" "9" "$dir/contas.txt" "$dir/cozinha1.txt" "" "" ""

# The kitchen screen on, with a PIN for "Pronto" (gustel-tablet.ini, group
# tela; "Opções" changes them).
put gustel-tablet.ini "[tela]" "porta=8085" "pin=1234"

if [ ! -e "$dir/VELMGUSTEL16.FDB" ]; then
  bash "$here/create-db.sh" main "$dir/VELMGUSTEL16.FDB"
  # isql drops bytes above 0x7F typed on its standard input: give it a file.
  sqlfile=$(mktemp)
  iconv -f UTF-8 -t CP1252 "$here/../db/demo-main.sql" >"$sqlfile"
  gustel_isql -bail -i "$sqlfile" "$(gustel_db_text "$dir/VELMGUSTEL16.FDB")"
  rm -f "$sqlfile"
fi
[ -e "$dir/VELMPALMS.FDB" ] || bash "$here/create-db.sh" tablet "$dir/VELMPALMS.FDB"
echo "make-demo-folder: $dir ready"
