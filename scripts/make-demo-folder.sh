#!/usr/bin/env bash
# Prepares a demo install folder: demo databases with open tables and
# waiters, setup.INI, fonte.INI, the client library's answers and the
# program's settings file. Files that exist are left as they are.
#   scripts/make-demo-folder.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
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
put ImpPalm.INI "Visualizar" "Informar Porta" "7" "7" "Monitor Cozinha" "Nao Imprimir" "Nao Imprimir" "N" \
  "" "" "" "" "" "9" "" "$dir/cozinha1.txt" "" "" ""

if [ ! -e "$dir/VELMGUSTEL16.FDB" ]; then
  bash "$here/create-db.sh" main "$dir/VELMGUSTEL16.FDB"
  # isql drops bytes above 0x7F typed on its standard input: give it a file.
  sqlfile=$(mktemp)
  iconv -f UTF-8 -t CP1252 >"$sqlfile" <<SQL
INSERT INTO vendedor (codigo, Nome) VALUES (1, 'Ana Lúcia');
INSERT INTO vendedor (codigo, Nome) VALUES (2, 'Bruno');
INSERT INTO vendedor (codigo, Nome) VALUES (3, 'Carla');
INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('000012', 1, '19:30:00', 0, 0, 0);
INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('7', 2, '20:05:00', 0, 0, 0);
INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('15', 3, '20:40:00', 0, 10, 0);
INSERT INTO mesa (id, idmesa, codigo, valor, quant, mesa, texto, nomep, vend) VALUES (GEN_ID(MESA,1), 0, '201', 9.9, 2, '000012', '', 'Caipirinha', 1);
INSERT INTO mesa (id, idmesa, codigo, valor, quant, mesa, texto, nomep, vend) VALUES (GEN_ID(MESA,1), 0, '310', 42.5, 1, '000012', '', 'Picanha acebolada', 1);
UPDATE mesa SET idmesa = id;
COMMIT;
SQL
  isql-fb -q -bail -user SYSDBA -password bronzeowl -i "$sqlfile" "127.0.0.1:$dir/VELMGUSTEL16.FDB"
  rm -f "$sqlfile"
fi
[ -e "$dir/VELMPALMS.FDB" ] || bash "$here/create-db.sh" tablet "$dir/VELMPALMS.FDB"
echo "make-demo-folder: $dir ready"
