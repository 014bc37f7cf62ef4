#!/usr/bin/env bash
# The demo tells the truth: the demo folder of scripts/make-demo-folder.sh,
# the built program, and the tablet commands of README.md run as written.
# Every item the README orders must show on a bill check that the README
# asks for, every bill check must find its open table, and no demo table may
# bill a negative share per person.
#
# Every setting is the demo's own. Its bill checks go, as a bar would have
# them, to an address ("Informar Porta"): a file of the demo folder, which
# the test makes a named pipe, so that every bill check is read, not only
# the last one left in the file.
#   tests/scripts/demo_test.sh [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${GUSTEL_BINARY_DIR:-$here/build}}
. "$here/scripts/settings.sh"

tmp=$(mktemp -d /tmp/gustel-demo-test-XXXXXX)
chmod 0777 "$tmp"
program="" reader=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ -n "$reader" ] && kill "$reader" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

folder="$tmp/bares"
export VELMORA_BARES=$folder
bash "$here/scripts/make-demo-folder.sh" "$folder" >/dev/null || { echo "FAIL: make-demo-folder.sh"; exit 1; }

# Line 0 of ImpPalm.INI is the bill checks' destination, line 14 its address
# (the "Imp 0" box).
setting() { iconv -f CP1252 -t UTF-8 "$folder/ImpPalm.INI" | sed -n "$(($1 + 1))s/\r\$//p"; }
[ "$(setting 0)" = "Informar Porta" ] || fail "the demo sends bill checks to \"$(setting 0)\", not to an address"
bills_address=$(setting 14)
case "$bills_address" in
  "$folder"/*) ;;
  *) fail "the demo's bill check address \"$bills_address\" is not a file of the demo folder" ;;
esac
# The kitchen screen on, with a PIN the screen takes (4 to 8 digits).
ini=$(tr -d '\r' <"$folder/gustel-tablet.ini")
grep -qx '\[tela\]' <<<"$ini" || fail "the demo's gustel-tablet.ini has no group tela"
grep -qE '^porta=[1-9][0-9]*$' <<<"$ini" || fail "the demo's kitchen screen is off (tela/porta)"
grep -qE '^pin=[0-9]{4,8}$' <<<"$ini" || fail "the demo's kitchen screen has no PIN (tela/pin)"
[ "$failures" = 0 ] || exit 1
[ -e "$bills_address" ] && fail "$bills_address exists before the program ran"
mkfifo "$bills_address" || exit 1
# Held open for reading and writing: the pipe never reaches its end, and
# every bill check written into it lands in bills.txt, one after another.
cat 0<>"$bills_address" >"$tmp/bills.txt" &
reader=$!

main_db=$(gustel_db_text "$folder/VELMGUSTEL16.FDB")
tablet_db=$(gustel_db_text "$folder/VELMPALMS.FDB")
sql() {  # sql DATABASE STATEMENT: the rows, one per line, blanks trimmed
  echo "SET HEADING OFF; $2" | gustel_isql "$1" | sed 's/^ *//; s/ *$//' | grep -v '^$'
}

# The README's tablet commands, as written, with the programs of this build.
mapfile -t commands < <(grep '^build/tablet-sim ' "$here/README.md")
[ "${#commands[@]}" -gt 0 ] || fail "README.md shows no tablet-sim command"
declare -A billed=()
orders=()
for c in "${commands[@]}"; do
  eval "set -- ${c#build/tablet-sim }"
  kind=$1 table=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --table) table=$2 ;;
      --name) [ "$kind" = order ] && orders+=("$table|$2") ;;
    esac
    shift
  done
  [ "$kind" = bill ] && billed[$table]=1
  eval "\"$build/tablet-sim\" ${c#build/tablet-sim }" >/dev/null || fail "README command failed: $c"
done
for o in "${orders[@]}"; do
  [ -n "${billed[${o%%|*}]:-}" ] || fail "README.md orders \"${o#*|}\" for table ${o%%|*} but asks for no bill of it"
done
# A bill of every other demo table too, for its share per person.
mapfile -t tables < <(sql "$main_db" "select mesa from CabMesa;")
for t in "${tables[@]}"; do
  if [ -z "${billed[$t]:-}" ]; then
    "$build/tablet-sim" bill --table "$t" --persons 2 >/dev/null || fail "bill request for $t failed"
    billed[$t]=1
  fi
done
requests=${#billed[@]}

# Its own single-instance socket, apart from any other run.
mkdir -m 0700 "$tmp/run"
env QT_QPA_PLATFORM=offscreen LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 XDG_RUNTIME_DIR="$tmp/run" \
  "$build/gustel-tablet" >"$tmp/program.log" 2>&1 &
program=$!

bill_count() { grep -c "SIMPLES CONFERENCIA DA CONTA" "$tmp/bills.txt"; }
for _ in $(seq 1 120); do
  [ "$(bill_count)" -ge "$requests" ] && [ -z "$(sql "$tablet_db" "select id from mesa;")" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.5
done
[ "$(bill_count)" = "$requests" ] || fail "$(bill_count) bill checks for $requests bill requests"
[ -z "$(sql "$tablet_db" "select id from mesa;")" ] || fail "rows left in the tablet database"
kill "$program" && wait "$program"
program=""

# One file per bill check, as UTF-8 text.
iconv -f CP1252 -t UTF-8 "$tmp/bills.txt" | tr -d '\r' |
  awk -v dir="$tmp" '/SIMPLES CONFERENCIA DA CONTA/ { n++ } n { print > (dir "/bill-" n ".txt") }'
bill_of() {  # the bill check of a table
  grep -lx "Com/Mesa: $1" "$tmp"/bill-*.txt 2>/dev/null | head -1
}

for t in "${!billed[@]}"; do
  b=$(bill_of "$t")
  if [ -z "$b" ]; then
    fail "no bill check for table $t"
    continue
  fi
  # The bill request found its open table: the waiter and the opening time.
  if ! grep -q '^Garcon\.\.\.\.:.' "$b" || ! grep -q '^Abertura  :.' "$b"; then
    fail "the bill check of table $t found no open table $t:$(echo; cat "$b")"
  fi
  share=$(sed -n 's/^Desp p\/Pessoas \[[^]]*\] *//p' "$b")
  case "$share" in
    "" | -*) fail "table $t bills a share per person of '$share':$(echo; cat "$b")" ;;
  esac
done
for o in "${orders[@]}"; do
  t=${o%%|*} name=${o#*|}
  b=$(bill_of "$t")
  [ -n "$b" ] && ! grep -q "^${name:0:16}" "$b" &&
    fail "the README's \"$name\" for table $t is not on its bill check:$(echo; cat "$b")"
done

if [ "$failures" -gt 0 ]; then
  echo "----- program log:"
  cat "$tmp/program.log"
  echo "demo_test: $failures failure(s)"
  exit 1
fi
echo "demo_test: $requests bill checks; every README order on its bill, no negative share per person"
