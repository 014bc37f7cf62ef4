#!/usr/bin/env bash
# The Debian package, checked by Debian's lintian (no error, no warning),
# then installed for real: dpkg -i, the installed files where the README
# says, then the installed program, started as its autostart
# entry starts it (offscreen, with an install folder made here), relays an
# order written by the installed tablet simulator; at the end the package is
# purged (also when a check fails or the test is interrupted).
# Needs root, lintian and desktop-file-validate (scripts/install-deps.sh) and the local Firebird server
# (scripts/start-firebird.sh).
#   tests/package/package_test.sh PACKAGE.deb
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/settings.sh"
deb=$(realpath "${1:?the package file}")
name=gustel-tablet
lib=/usr/lib/gustel-tablet

say() { echo "package_test: $*"; }
[ "$(id -u)" = 0 ] || { say "needs root (dpkg -i)"; exit 1; }
[ -f "$deb" ] || { say "no package $deb"; exit 1; }
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "ok installed"; then
  say "a $name package is installed on this machine already; the test would replace and remove it."
  say "Remove it first (dpkg -r $name), or run the test on another machine."
  exit 1
fi

tmp=$(mktemp -d /tmp/gustel-package-test-XXXXXX)
chmod 0777 "$tmp"
installed=false program=""
# dpkg waits for no one: retry while another installation holds its lock.
dpkg_retrying() {
  local out
  for _ in $(seq 1 60); do
    if out=$(dpkg "$@" 2>&1); then return 0; fi
    grep -qi "lock" <<<"$out" || { echo "$out"; return 1; }
    sleep 2
  done
  echo "$out"
  return 1
}
cleanup() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null && wait "$program" 2>/dev/null; fi
  if $installed; then
    dpkg_retrying --purge "$name" >/dev/null || say "could not remove the package: dpkg --purge $name"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
fail() {
  say "FAIL: $*"
  failures=$((failures + 1))
}

# Debian's own checks of a package. The information tags that remain are
# listed, with why, in README.md ("The package").
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
else
  lintian_out=$(lintian --fail-on error,warning --display-info "$deb" 2>&1)
  lintian_status=$?
  echo "$lintian_out" | grep -v "^running with root privileges" | sed 's/^/lintian: /'
  if [ "$lintian_status" != 0 ] || grep -q "^[EW]: " <<<"$lintian_out"; then
    fail "lintian reports errors or warnings (exit status $lintian_status)"
  fi
fi

dpkg_retrying -i "$deb" || { say "FAIL: dpkg -i $deb"; exit 1; }
installed=true
dpkg-query -W -f='${Status}' "$name" | grep -q "install ok installed" || fail "dpkg does not list $name as installed"

# The installed files.
for f in "$lib/gustel-tablet" "$lib/tablet-sim"; do
  [ -x "$f" ] || fail "$f is missing or not executable"
done
[ -f "$lib/libVelmClientServ.so" ] || fail "$lib/libVelmClientServ.so is missing"
[ "$(readlink -f /usr/bin/gustel-tablet)" = "$lib/gustel-tablet" ] || fail "/usr/bin/gustel-tablet does not lead to $lib/gustel-tablet"
# tablet-sim lives on the path; its first place leads there.
[ -f /usr/bin/tablet-sim ] && [ ! -L /usr/bin/tablet-sim ] || fail "/usr/bin/tablet-sim is not the simulator itself"
[ "$(readlink -f "$lib/tablet-sim")" = /usr/bin/tablet-sim ] || fail "$lib/tablet-sim does not lead to /usr/bin/tablet-sim"
"$lib/tablet-sim" --help >/dev/null || fail "$lib/tablet-sim --help failed"
for p in gustel-tablet tablet-sim; do
  [ "$(PATH=/usr/bin:/bin command -v $p)" = /usr/bin/$p ] || fail "$p is not on the path"
  gzip -t /usr/share/man/man1/$p.1.gz 2>/dev/null || fail "no manual page /usr/share/man/man1/$p.1.gz"
  zcat /usr/share/man/man1/$p.1.gz 2>/dev/null | grep -q VELMORA_BARES || fail "the manual page of $p names no VELMORA_BARES"
done
for f in /usr/share/applications/$name.desktop /etc/xdg/autostart/$name.desktop \
  /usr/share/icons/hicolor/scalable/apps/$name.svg /usr/share/icons/hicolor/64x64/apps/$name.png \
  /usr/share/doc/$name/README.md /usr/share/doc/$name/copyright /usr/share/doc/$name/changelog.Debian.gz; do
  [ -s "$f" ] || fail "$f is missing"
done
# The client library is found through the program's RUNPATH, not by ldconfig.
[ -e "/var/lib/dpkg/info/$name.postinst" ] && fail "the package has a postinst script"
ldconfig -p | grep -q libVelmClientServ && fail "ldconfig's cache lists the private libVelmClientServ.so"
for entry in /usr/share/applications/$name.desktop /etc/xdg/autostart/$name.desktop; do
  grep -qx "Icon=$name" "$entry" || fail "$entry names no icon $name"
  # A desktop skips an entry whose program is gone (the autostart entry is a
  # conffile: it stays after a removal).
  grep -qx "TryExec=$name" "$entry" || fail "$entry has no TryExec=$name"
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry: $out"
  [ -z "$out" ] || fail "desktop-file-validate $entry: $out"
done
exec_line=$(sed -n 's/^Exec=//p' /etc/xdg/autostart/$name.desktop)
[ -n "$exec_line" ] || fail "the autostart entry has no Exec line"

# An install folder with fresh databases on the local server.
folder="$tmp/bares"
mkdir -m 0777 "$folder"
bash "$here/scripts/create-db.sh" main "$folder/VELMGUSTEL16.FDB" --async >/dev/null || fail "main database not created"
bash "$here/scripts/create-db.sh" tablet "$folder/VELMPALMS.FDB" --async >/dev/null || fail "tablet database not created"
main_db=$(gustel_db_text "$folder/VELMGUSTEL16.FDB")
tablet_db=$(gustel_db_text "$folder/VELMPALMS.FDB")
sql() {  # sql DATABASE STATEMENT: the rows, one per line, blanks trimmed
  echo "SET HEADING OFF; $2" | gustel_isql "$1" | sed 's/^ *//; s/ *$//' | grep -v '^$'
}
echo "INSERT INTO vendedor (codigo, Nome) VALUES (1, 'Ana');
INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('000012', 1, '19:30:00', 0, 0, 0);
COMMIT;" | gustel_isql -bail "$main_db" || fail "demo rows not written"
lines() { printf '%s\r\n' "$@"; }
lines "nil" "Bar do Pacote" >"$folder/VelmClientServ.ini"
lines 9 >"$folder/fonte.INI"
# Bill checks nowhere; printer slot 1 to the address of line 15.
lines "Nao Imprimir" "Informar Porta" 7 7 "Nao Imprimir" "Nao Imprimir" "Nao Imprimir" N "" "" "" "" "" 9 "" \
  "$folder/cozinha1.txt" "" "" "" >"$folder/ImpPalm.INI"

export VELMORA_BARES=$folder
env PATH=/usr/bin:/bin tablet-sim order --table 000012 --waiter 1 --slot 1 --code 153 --name "Suco de Laranja" \
  --price 7.5 --quant 2 --text "sem gelo" >/dev/null || fail "the installed tablet-sim wrote no order"

# The program as the autostart entry starts it, from the installed files only.
mkdir -m 0700 "$tmp/run"
env -i PATH=/usr/bin:/bin HOME="$tmp" VELMORA_BARES="$folder" QT_QPA_PLATFORM=offscreen \
  LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 XDG_RUNTIME_DIR="$tmp/run" \
  sh -c "exec $exec_line" >"$tmp/program.log" 2>&1 &
program=$!
for _ in $(seq 1 80); do
  grep -q "SUCO DE LARANJA" "$folder/cozinha1.txt" 2>/dev/null && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.5
done
if grep -q "SUCO DE LARANJA" "$folder/cozinha1.txt" 2>/dev/null; then
  grep -q "COMANDA/MESA.:000012" "$folder/cozinha1.txt" || fail "the kitchen ticket names no table 000012"
  grep -q "sem gelo" "$folder/cozinha1.txt" || fail "the kitchen ticket lacks the complement"
else
  fail "no kitchen ticket from the installed program within 40 s"
fi
[ "$(readlink -f "/proc/$program/exe" 2>/dev/null)" = "$lib/gustel-tablet" ] ||
  fail "the program running is not $lib/gustel-tablet"
for _ in $(seq 1 20); do
  [ "$(sql "$main_db" "select count(*) from mesa where mesa = '000012' and nomep = 'Suco de Laranja';")" = 1 ] && break
  sleep 0.5
done
[ "$(sql "$main_db" "select count(*) from mesa where mesa = '000012' and nomep = 'Suco de Laranja';")" = 1 ] ||
  fail "the item is not in the main database"
[ "$(sql "$tablet_db" "select count(*) from mesa;")" = 0 ] || fail "the order is still in the tablet database"
kill "$program" 2>/dev/null && wait "$program"
status=$?
program=""
[ "$status" = 0 ] || fail "the program ended with status $status on SIGTERM"

# Removed (not purged): the autostart entry stays, a conffile, and names a
# program that is gone, so no desktop starts it again.
dpkg_retrying --remove "$name" >/dev/null || fail "dpkg --remove $name"
[ -s /etc/xdg/autostart/$name.desktop ] || fail "the autostart entry went with the removal (it is a conffile)"
tryexec=$(sed -n 's/^TryExec=//p' /etc/xdg/autostart/$name.desktop)
[ -n "$tryexec" ] && ! PATH=/usr/bin:/bin:/usr/local/bin command -v "$tryexec" >/dev/null ||
  fail "the autostart entry left behind still finds its program ($tryexec)"
[ -e /usr/share/applications/$name.desktop ] && fail "the menu entry is left after removal"

# Purged: without a trace.
dpkg_retrying --purge "$name" >/dev/null || fail "dpkg --purge $name"
installed=false
for f in "$lib" /usr/bin/gustel-tablet /usr/bin/tablet-sim /usr/share/man/man1/$name.1.gz /usr/share/applications/$name.desktop /etc/xdg/autostart/$name.desktop; do
  [ -e "$f" ] && fail "$f is left after removal"
done

if [ "$failures" -gt 0 ]; then
  echo "----- program log:"
  cat "$tmp/program.log" 2>/dev/null
  say "$failures failure(s)"
  exit 1
fi
say "installed, relayed an order with the installed program, removed"
