# shellcheck shell=bash disable=SC2034
# Settings shared by every script of this folder: sourced, never run.
#   . "$(dirname "$0")/settings.sh"
# The one place that spells the database server, its user and password, the
# default install folder and the paths of the local Firebird server.

# The database server the program and the scripts use: this computer's
# Firebird server. The program has the same user and password built in, so
# they are not taken from the environment.
GUSTEL_DB_HOST=127.0.0.1
GUSTEL_DB_PORT=${GUSTEL_DB_PORT:-3050}
GUSTEL_DB_USER=SYSDBA
GUSTEL_DB_PASSWORD=bronzeowl

# The install folder when VELMORA_BARES does not name one (as the program).
GUSTEL_DEFAULT_BARES=/srv/velmora/bares

# The local Firebird 3 server of Debian's packages. The paths can be set from
# the environment (the scripts' own tests point them at a simulated server).
GUSTEL_FB_PACKAGE=firebird3.0-server
GUSTEL_FB_SERVICE=${GUSTEL_FB_SERVICE:-/etc/init.d/firebird3.0}
GUSTEL_FB_CONF=${GUSTEL_FB_CONF:-/etc/firebird/3.0/firebird.conf}
GUSTEL_FB_SECDB=${GUSTEL_FB_SECDB:-/var/lib/firebird/3.0/system/security3.fdb}
GUSTEL_FB_PASSWORD_FILE=${GUSTEL_FB_PASSWORD_FILE:-/etc/firebird/3.0/SYSDBA.password}
# Seconds to wait for the server to start or stop.
GUSTEL_FB_WAIT=${GUSTEL_FB_WAIT:-20}
# Written by scripts/install-deps.sh when it installed the server package
# itself. Only a server with this mark is ever reconfigured or restarted by
# scripts/start-firebird.sh; any other server is only checked.
GUSTEL_FB_MARKER=${GUSTEL_FB_MARKER:-/var/lib/gustel-tablet-setup/firebird-installed-by-scripts}

# Firebird's command line tools as Debian names them.
GUSTEL_ISQL=${GUSTEL_ISQL:-isql-fb}
GUSTEL_GFIX=${GUSTEL_GFIX:-gfix}

# The demo's virtual display when there is no display.
GUSTEL_DEMO_DISPLAY=${GUSTEL_DEMO_DISPLAY:-:99}

# The printing tests' print queue: this prefix, then a part unique to a run.
GUSTEL_TEST_QUEUE_PREFIX=GustelTest

# Database text of PATH on the server: HOST:PATH, or HOST/PORT:PATH when the
# port is not Firebird's usual 3050.
gustel_db_text() {
  if [ "$GUSTEL_DB_PORT" = 3050 ]; then
    printf '%s:%s\n' "$GUSTEL_DB_HOST" "$1"
  else
    printf '%s/%s:%s\n' "$GUSTEL_DB_HOST" "$GUSTEL_DB_PORT" "$1"
  fi
}

# isql on the server as the program's user; further arguments follow.
gustel_isql() {
  "$GUSTEL_ISQL" -q -user "$GUSTEL_DB_USER" -password "$GUSTEL_DB_PASSWORD" "$@"
}

# True when something answers on the server's address and port.
gustel_server_answers() {
  (exec 3<>"/dev/tcp/$GUSTEL_DB_HOST/$GUSTEL_DB_PORT") 2>/dev/null
}
