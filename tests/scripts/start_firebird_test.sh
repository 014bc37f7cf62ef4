#!/usr/bin/env bash
# scripts/start-firebird.sh against a simulated Firebird server, never the
# real one: the server's configuration file, password file, security database
# and service command are files of a temporary folder (through the
# GUSTEL_FB_* settings), the server is a listener on a free port of its own
# that the fake service command starts and stops, and a fake isql-fb on PATH
# answers logins from the simulated server's password and records every
# change of password.
#
# A server without the scripts' mark (a restaurant's) must come out of every
# case exactly as it went in; a server with the mark is set up. Each case
# lists: mark, state, server password, bind line of firebird.conf, whether
# the service can start it; then the expected exit status, service calls,
# whether the configuration and the password change, and words of the
# message.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
script="$here/scripts/start-firebird.sh"
. "$here/scripts/settings.sh"
right=$GUSTEL_DB_PASSWORD

tmp=$(mktemp -d /tmp/gustel-startfb-test-XXXXXX)
cleanup() {
  # The simulated server of the last case, if it is still listening.
  if [ -f "$tmp/state/listener.pid" ]; then kill "$(cat "$tmp/state/listener.pid")" 2>/dev/null; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- the simulation -------------------------------------------------------
mkdir -p "$tmp/bin"
cat >"$tmp/bin/isql-fb" <<'SH'
#!/usr/bin/env bash
# Fake isql-fb: a login on the network answers as the simulated server
# would; a call on the security database (embedded) sets its password.
state=$SIM_STATE
echo "isql $*" >>"$state/calls.log"
pass="" db=""
while [ $# -gt 0 ]; do
  case "$1" in
    -user) shift ;;
    -password) pass=$2; shift ;;
    -q | -bail) ;;
    *) db=$1 ;;
  esac
  shift
done
sql=$(cat)
if [ "$db" = "$SIM_SECDB" ]; then
  if [ -f "$state/listener.pid" ]; then echo "lock time-out on wait transaction" >&2; exit 1; fi
  p=$(sed -n "s/.*create or alter user [A-Za-z]* password '\([^']*\)'.*/\1/p" <<<"$sql")
  [ -n "$p" ] && printf '%s' "$p" >"$state/password"
  exit 0
fi
if [ ! -f "$state/listener.pid" ]; then
  echo "Unable to complete network request to host \"127.0.0.1\"." >&2
  exit 1
fi
if [ "$pass" != "$(cat "$state/password")" ]; then
  echo "Statement failed, SQLSTATE = 28000" >&2
  echo "Your user name and password are not defined. Ask your database administrator to set up a Firebird login." >&2
  exit 1
fi
echo "Statement failed, SQLSTATE = 08001" >&2
echo "I/O error during \"open\" operation for file \"${db#*:}\"" >&2
exit 1
SH
cat >"$tmp/service" <<'SH'
#!/usr/bin/env bash
# Fake service command: start and stop the simulated server's listener.
state=$SIM_STATE
echo "$1" >>"$state/service.log"
case "$1" in
  start)
    [ -f "$state/listener.pid" ] && exit 0
    [ -f "$state/cannot-start" ] && exit 1
    python3 -c 'import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(16)
while True: time.sleep(60)' "$SIM_PORT" >/dev/null 2>&1 &
    echo $! >"$state/listener.pid"
    for _ in $(seq 1 50); do (exec 3<>"/dev/tcp/127.0.0.1/$SIM_PORT") 2>/dev/null && exit 0; sleep 0.1; done
    exit 1 ;;
  stop)
    if [ -f "$state/listener.pid" ]; then
      kill "$(cat "$state/listener.pid")" 2>/dev/null
      rm -f "$state/listener.pid"
      for _ in $(seq 1 50); do (exec 3<>"/dev/tcp/127.0.0.1/$SIM_PORT") 2>/dev/null || exit 0; sleep 0.1; done
    fi ;;
esac
exit 0
SH
chmod +x "$tmp/bin/isql-fb" "$tmp/service"

SIM_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export SIM_PORT SIM_STATE="$tmp/state" SIM_SECDB="$tmp/security3.fdb"
export GUSTEL_DB_PORT=$SIM_PORT GUSTEL_FB_WAIT=1 \
  GUSTEL_FB_CONF="$tmp/firebird.conf" GUSTEL_FB_SECDB="$SIM_SECDB" \
  GUSTEL_FB_PASSWORD_FILE="$tmp/SYSDBA.password" GUSTEL_FB_MARKER="$tmp/mark/firebird-installed-by-scripts"
export PATH="$tmp/bin:$PATH"

snapshot() {  # everything the script could change, as one text
  {
    cat "$GUSTEL_FB_CONF" "$GUSTEL_FB_PASSWORD_FILE" "$SIM_STATE/password"
    [ -f "$SIM_STATE/listener.pid" ] && echo "running" || echo "stopped"
  } 2>/dev/null
}

failures=0
fail() {
  echo "FAIL [$case_name]: $*"
  echo "----- output of start-firebird.sh:"
  cat "$tmp/out"
  echo "-----"
  failures=$((failures + 1))
}

# run_case NAME MARK STATE PASSWORD BIND STARTS | STATUS SERVICE_CALLS CONF PASSWORD_AFTER WORDS...
#   MARK: mark|none; STATE: up|down|absent (absent: no service command);
#   BIND: the RemoteBindAddress line of firebird.conf ("-" for none);
#   STARTS: yes|no, whether the service command can start the server;
#   SERVICE_CALLS: the service command's calls, joined by "," ("-" for none);
#   CONF: same|bound (bound: the line reads RemoteBindAddress = 127.0.0.1);
#   PASSWORD_AFTER: the server's password at the end; RUNNING_AFTER: up|down;
#   WORDS: texts the output must hold.
run_case() {
  case_name=$1
  local mark=$2 state=$3 pass=$4 bind=$5 starts=$6 want_status=$7 want_calls=$8 want_conf=$9
  local want_pass=${10} want_running=${11}
  shift 11
  cleanup_state
  mkdir -p "$SIM_STATE"
  printf '%s' "$pass" >"$SIM_STATE/password"
  {
    echo "# Firebird configuration (simulated)"
    echo "#RemoteBindAddress ="
    [ "$bind" != "-" ] && echo "$bind"
    echo "RemoteServicePort = 3050"
  } >"$GUSTEL_FB_CONF"
  printf 'ISC_USER=sysdba\nISC_PASSWORD="%s"\n' "$pass" >"$GUSTEL_FB_PASSWORD_FILE"
  rm -rf "$tmp/mark"
  if [ "$mark" = mark ]; then mkdir -p "$tmp/mark" && touch "$GUSTEL_FB_MARKER"; fi
  [ "$starts" = no ] && touch "$SIM_STATE/cannot-start"
  if [ "$state" = absent ]; then
    export GUSTEL_FB_SERVICE="$tmp/no-such-service"
  else
    export GUSTEL_FB_SERVICE="$tmp/service"
    [ "$state" = up ] && { "$tmp/service" start && : >"$SIM_STATE/service.log"; }
  fi
  local before
  before=$(snapshot)

  bash "$script" >"$tmp/out" 2>&1
  local status=$?

  [ "$status" = "$want_status" ] || fail "exit status $status, expected $want_status"
  local calls
  calls=$(paste -sd, "$SIM_STATE/service.log" 2>/dev/null)
  [ "${calls:--}" = "$want_calls" ] || fail "service calls '${calls:--}', expected '$want_calls'"
  if [ "$want_conf" = same ]; then
    [ "$(grep '^RemoteBindAddress' "$GUSTEL_FB_CONF")" = "$([ "$bind" != - ] && echo "$bind")" ] ||
      fail "firebird.conf changed: $(grep '^RemoteBindAddress' "$GUSTEL_FB_CONF")"
  else
    [ "$(grep -c '^RemoteBindAddress = 127\.0\.0\.1$' "$GUSTEL_FB_CONF")" = 1 ] ||
      fail "firebird.conf not bound to 127.0.0.1: $(grep '^RemoteBindAddress' "$GUSTEL_FB_CONF")"
  fi
  [ "$(cat "$SIM_STATE/password")" = "$want_pass" ] ||
    fail "server password '$(cat "$SIM_STATE/password")', expected '$want_pass'"
  grep -q "ISC_PASSWORD=\"$want_pass\"" "$GUSTEL_FB_PASSWORD_FILE" ||
    fail "SYSDBA.password does not hold '$want_pass'"
  local running=down
  [ -f "$SIM_STATE/listener.pid" ] && running=up
  [ "$running" = "$want_running" ] || fail "server $running at the end, expected $want_running"
  if [ "$mark" = none ] && [ "$want_status" != 0 ]; then
    [ "$(snapshot)" = "$before" ] || fail "a server without the mark was changed"
    grep -q "$SIM_SECDB" "$SIM_STATE/calls.log" 2>/dev/null && fail "the security database was opened"
  fi
  for w in "$@"; do
    grep -qF -- "$w" "$tmp/out" || fail "the output lacks \"$w\""
  done
}

cleanup_state() {
  if [ -f "$SIM_STATE/listener.pid" ]; then "$tmp/service" stop; fi
  rm -rf "$SIM_STATE"
}

# A restaurant's server (no mark): checked, never reconfigured or restarted.
run_case "foreign server up, another password" \
  none up other-pass "RemoteBindAddress =" yes \
  1 - same other-pass up \
  "does not accept user SYSDBA" "nothing was changed" "What to do" "gsec"
run_case "foreign server up, the program's password, bound to every address" \
  none up "$right" "RemoteBindAddress =" yes \
  0 - same "$right" up "server up on 127.0.0.1:$SIM_PORT"
run_case "foreign server down, starts, the program's password" \
  none down "$right" - yes \
  0 start same "$right" up "starting the server" "server up"
run_case "foreign server down, starts, another password: left down again" \
  none down other-pass - yes \
  1 start,stop same other-pass down "does not accept user SYSDBA" "nothing was changed"
run_case "foreign server down, does not start" \
  none down "$right" "RemoteBindAddress = 192.168.0.10" no \
  1 start,stop same "$right" down "does not answer on 127.0.0.1:$SIM_PORT" "nothing was changed" "What to do"
run_case "no server installed at all" \
  none absent "$right" - yes \
  1 - same "$right" down "none is installed here" "scripts/install-deps.sh"
# A server these scripts installed (the mark): set up for the program.
run_case "own server up, another password, bound to localhost" \
  mark up other-pass "RemoteBindAddress = localhost" yes \
  0 stop,start,stop,start bound "$right" up "listen on 127.0.0.1" "giving SYSDBA the program's password" "server up"
run_case "own server down, the program's password, already bound" \
  mark down "$right" "RemoteBindAddress = 127.0.0.1" yes \
  0 start bound "$right" up "starting the server" "server up"
run_case "own server down, does not start" \
  mark down "$right" "RemoteBindAddress = 127.0.0.1" no \
  1 start bound "$right" down "did not start"

cleanup_state
if [ "$failures" -gt 0 ]; then
  echo "start_firebird_test: $failures failure(s)"
  exit 1
fi
echo "start_firebird_test: every case as expected"
