#!/usr/bin/env bash
# Makes sure this computer's Firebird 3 server answers on 127.0.0.1:3050 and
# accepts the program's user and password (scripts/settings.sh). Idempotent.
#
# Two kinds of server, told apart by the mark that scripts/install-deps.sh
# leaves when it installed Debian's server package itself:
# - a server these scripts installed (a development or CI machine): started
#   when it is down, made to listen on 127.0.0.1, and given the program's
#   SYSDBA password when it has another one;
# - any other server (a restaurant's, one installed by hand): never
#   reconfigured, never restarted, its password never changed. When it is
#   installed here and down, it is started through its own service. When it
#   does not answer, or does not accept the program's user and password, the
#   script leaves it as it found it (stopped again if it was down) and stops
#   with a message saying what to do.
set -euo pipefail
. "$(dirname "$0")/settings.sh"

say() { echo "start-firebird: $*"; }
fail() {
  for line in "$@"; do echo "start-firebird: $line" >&2; done
  exit 1
}

ours=false
[ -e "$GUSTEL_FB_MARKER" ] && ours=true

wait_until() {  # wait_until up|down
  local tries=$((GUSTEL_FB_WAIT * 5))
  for _ in $(seq 1 "$tries"); do
    if [ "$1" = up ]; then gustel_server_answers && return 0; else gustel_server_answers || return 0; fi
    sleep 0.2
  done
  return 1
}

service() {  # service start|stop
  [ -x "$GUSTEL_FB_SERVICE" ] || return 0
  "$GUSTEL_FB_SERVICE" "$1" >/dev/null 2>&1 || true
  wait_until "$([ "$1" = start ] && echo up || echo down)" || true
}

# The login answer of the server: a login with the right password on a
# missing file fails with an I/O error, a wrong one with a login error.
password_ok() {
  local out
  out=$(echo "quit;" | gustel_isql "$(gustel_db_text /nonexistent/gustel-probe.fdb)" 2>&1 || true)
  ! grep -qi "password" <<<"$out"
}

not_ours_nothing_changed="This server was not installed by these scripts (there is no mark $GUSTEL_FB_MARKER), so nothing was changed: its settings, its password and its running state are as they were."

if $ours; then
  # Debian's server listens on "localhost", which a stock /etc/hosts (with its
  # "::1 localhost" line) resolves to the IPv6 loopback only: nothing would
  # answer on 127.0.0.1:3050. Listen on the IPv4 loopback, still local only.
  conf=$GUSTEL_FB_CONF
  if [ -f "$conf" ] && ! grep -q "^RemoteBindAddress *= *$GUSTEL_DB_HOST *\$" "$conf"; then
    if grep -q '^RemoteBindAddress *=' "$conf"; then
      sed -i "s/^RemoteBindAddress *=.*/RemoteBindAddress = $GUSTEL_DB_HOST/" "$conf"
    else
      echo "RemoteBindAddress = $GUSTEL_DB_HOST" >>"$conf"
    fi
    say "server set to listen on $GUSTEL_DB_HOST"
    # A server already running keeps its old address until it starts again.
    service stop
  fi
fi

started=false
if ! gustel_server_answers; then
  if [ ! -x "$GUSTEL_FB_SERVICE" ]; then
    fail "no Firebird server answers on $GUSTEL_DB_HOST:$GUSTEL_DB_PORT and none is installed here ($GUSTEL_FB_SERVICE is missing)." \
      "What to do: on a development machine, run scripts/install-deps.sh (it installs Debian's $GUSTEL_FB_PACKAGE);" \
      "on a restaurant's computer, start the restaurant's Firebird server, listening on $GUSTEL_DB_HOST port $GUSTEL_DB_PORT."
  fi
  say "starting the server ($GUSTEL_FB_SERVICE start)"
  service start
  started=true
fi
# A server of someone else's that was down is left down again.
leave_as_found() {
  if $started && ! $ours; then service stop; fi
}
if ! gustel_server_answers; then
  if $ours; then
    fail "the server did not start: nothing answers on $GUSTEL_DB_HOST:$GUSTEL_DB_PORT." \
      "What to do: look at the server's log (/var/log/firebird/firebird3.0.log) and run this script again."
  fi
  leave_as_found
  fail "the Firebird server installed here does not answer on $GUSTEL_DB_HOST:$GUSTEL_DB_PORT." \
    "$not_ours_nothing_changed" \
    "What to do: have the server listen on $GUSTEL_DB_HOST port $GUSTEL_DB_PORT (RemoteBindAddress and RemoteServicePort in $GUSTEL_FB_CONF; an empty RemoteBindAddress listens on every address)," \
    "start it, and run this script again. On a restaurant's computer, agree this with whoever looks after the restaurant's system: its other terminals use this server too."
fi

if ! password_ok; then
  if ! $ours; then
    leave_as_found
    fail "the Firebird server on $GUSTEL_DB_HOST:$GUSTEL_DB_PORT does not accept user $GUSTEL_DB_USER with the program's password (GUSTEL_DB_PASSWORD in scripts/settings.sh)." \
      "$not_ours_nothing_changed" \
      "What to do: the program logs in as $GUSTEL_DB_USER with the restaurant system's password. On a restaurant's computer, have whoever looks after the server give $GUSTEL_DB_USER that password" \
      "(for example: gsec -user $GUSTEL_DB_USER -password CURRENT_PASSWORD -modify $GUSTEL_DB_USER -pw THE_PROGRAMS_PASSWORD), then run this script again." \
      "On a development machine whose server nobody else uses, either let these scripts manage it (mkdir -p $(dirname "$GUSTEL_FB_MARKER") && touch $GUSTEL_FB_MARKER) and run this script again," \
      "or remove Debian's server package (apt-get purge $GUSTEL_FB_PACKAGE) and run scripts/install-deps.sh, which installs it afresh with the program's password."
  fi
  say "giving $GUSTEL_DB_USER the program's password"
  # The security database can be opened embedded only while the server is down.
  service stop
  echo "create or alter user $GUSTEL_DB_USER password '$GUSTEL_DB_PASSWORD' using plugin Srp; commit;" |
    "$GUSTEL_ISQL" -q -user "$GUSTEL_DB_USER" "$GUSTEL_FB_SECDB"
  if [ -f "$GUSTEL_FB_PASSWORD_FILE" ]; then
    sed -i "s/^ISC_PASSWORD=.*/ISC_PASSWORD=\"$GUSTEL_DB_PASSWORD\"/" "$GUSTEL_FB_PASSWORD_FILE"
  fi
  service start
fi
if ! gustel_server_answers || ! password_ok; then
  fail "the server does not answer on $GUSTEL_DB_HOST:$GUSTEL_DB_PORT with the program's user and password."
fi
say "server up on $GUSTEL_DB_HOST:$GUSTEL_DB_PORT"
