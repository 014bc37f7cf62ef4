#!/usr/bin/env bash
# Starts the local Firebird 3 server on 127.0.0.1:3050 and sets the SYSDBA
# password to the one the program uses. Idempotent.
set -euo pipefail
PASSWORD=bronzeowl
SECDB=/var/lib/firebird/3.0/system/security3.fdb
INIT=/etc/init.d/firebird3.0
CONF=/etc/firebird/3.0/firebird.conf

up() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

password_ok() {
  # A login with the right password on a missing file fails with an I/O
  # error, a wrong one with a login error.
  local out
  out=$(echo "quit;" | isql-fb -q -user SYSDBA -password "$PASSWORD" "127.0.0.1:/nonexistent/probe.fdb" 2>&1 || true)
  ! grep -qi "password" <<<"$out"
}

start_server() {
  if ! up; then
    "$INIT" start >/dev/null 2>&1 || true
    for _ in $(seq 1 100); do up && break; sleep 0.2; done
  fi
}

# Debian's server listens on "localhost", which a stock /etc/hosts (with its
# "::1 localhost" line) resolves to the IPv6 loopback only: nothing would
# answer on 127.0.0.1:3050. Listen on the IPv4 loopback, still local only.
if [ -f "$CONF" ] && ! grep -q '^RemoteBindAddress *= *127\.0\.0\.1 *$' "$CONF"; then
  if grep -q '^RemoteBindAddress *=' "$CONF"; then
    sed -i 's/^RemoteBindAddress *=.*/RemoteBindAddress = 127.0.0.1/' "$CONF"
  else
    echo "RemoteBindAddress = 127.0.0.1" >>"$CONF"
  fi
  # A server already running keeps its old address until it starts again.
  if pidof /usr/sbin/fbguard >/dev/null 2>&1; then
    "$INIT" stop >/dev/null 2>&1 || true
  fi
fi

start_server
if up && ! password_ok; then
  # The security database can be opened embedded only while the server is down.
  "$INIT" stop >/dev/null 2>&1 || true
  for _ in $(seq 1 50); do up || break; sleep 0.2; done
  echo "create or alter user SYSDBA password '$PASSWORD' using plugin Srp; commit;" |
    isql-fb -q -user SYSDBA "$SECDB"
  sed -i "s/^ISC_PASSWORD=.*/ISC_PASSWORD=\"$PASSWORD\"/" /etc/firebird/3.0/SYSDBA.password 2>/dev/null || true
  start_server
fi
if ! up || ! password_ok; then
  echo "start-firebird: the server does not answer on 127.0.0.1:3050 with the SYSDBA password" >&2
  exit 1
fi
echo "start-firebird: server up on 127.0.0.1:3050"
