#!/usr/bin/env bash
# scripts/install-deps.sh with Debian's package tools simulated: fake
# dpkg-query, apt-get, debconf-set-selections and locale on PATH record what
# would be installed and answered, so nothing is installed here. Debian's
# Firebird server is installed (and marked as the scripts' own) only when the
# computer has no Firebird server of its own.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
script="$here/scripts/install-deps.sh"
. "$here/scripts/settings.sh"

tmp=$(mktemp -d /tmp/gustel-deps-test-XXXXXX)
listener=""
cleanup() {
  [ -n "$listener" ] && kill "$listener" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/bin"
cat >"$tmp/bin/dpkg-query" <<'SH'
#!/usr/bin/env bash
# Installed: every package except those listed in $SIM/missing.
pkg=${*: -1}
grep -qx -- "$pkg" "$SIM/missing" && exit 1
echo "install ok installed"
SH
cat >"$tmp/bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "$*" >>"$SIM/apt-get.log"
SH
cat >"$tmp/bin/debconf-set-selections" <<'SH'
#!/usr/bin/env bash
cat >>"$SIM/debconf.log"
SH
cat >"$tmp/bin/locale" <<'SH'
#!/usr/bin/env bash
echo pt_BR.utf8
SH
chmod +x "$tmp/bin"/*
export PATH="$tmp/bin:$PATH" SIM="$tmp/sim"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export GUSTEL_DB_PORT=$port GUSTEL_FB_MARKER="$tmp/mark/firebird-installed-by-scripts"

failures=0
fail() {
  echo "FAIL [$case_name]: $*"
  echo "----- output of install-deps.sh:"
  cat "$tmp/out"
  echo "-----"
  failures=$((failures + 1))
}

# run_case NAME MISSING LISTENING OTHER_DIR | SERVER_INSTALLED MARKED
#   MISSING: packages dpkg-query reports as missing (space separated);
#   LISTENING: yes|no, a server answers on the program's port;
#   OTHER_DIR: yes|no, a server is installed by hand in a folder of its own;
#   SERVER_INSTALLED: yes|no, apt-get is asked for Debian's server package;
#   MARKED: yes|no, the mark of the scripts' own server is written.
run_case() {
  case_name=$1
  local missing=$2 listening=$3 other=$4 want_server=$5 want_mark=$6
  rm -rf "$SIM" "$tmp/mark" "$tmp/opt"
  mkdir -p "$SIM" "$tmp/opt"
  tr ' ' '\n' <<<"$missing" >"$SIM/missing"
  export GUSTEL_FB_OTHER_DIRS="$tmp/opt/firebird"
  [ "$other" = yes ] && mkdir -p "$tmp/opt/firebird"
  if [ "$listening" = yes ]; then
    python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(4)
while True: time.sleep(60)' "$port" &
    listener=$!
    for _ in $(seq 1 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
  fi

  bash "$script" >"$tmp/out" 2>&1 || fail "exit status $?"

  if [ -n "$listener" ]; then
    kill "$listener" 2>/dev/null
    listener=""
  fi
  local install
  install=$(grep '^install ' "$SIM/apt-get.log" 2>/dev/null)
  for p in $missing; do
    [ "$p" = "$GUSTEL_FB_PACKAGE" ] && continue
    grep -qw -- "$p" <<<"$install" || fail "apt-get was not asked for $p"
  done
  if [ "$want_server" = yes ]; then
    grep -qw -- "$GUSTEL_FB_PACKAGE" <<<"$install" || fail "apt-get was not asked for $GUSTEL_FB_PACKAGE"
    grep -q "sysdba_password/first_install password $GUSTEL_DB_PASSWORD" "$SIM/debconf.log" 2>/dev/null ||
      fail "the server's first SYSDBA password was not answered"
  else
    grep -qw -- "$GUSTEL_FB_PACKAGE" <<<"$install" && fail "apt-get was asked for $GUSTEL_FB_PACKAGE"
    [ -s "$SIM/debconf.log" ] && fail "debconf was answered: $(cat "$SIM/debconf.log")"
  fi
  if [ "$want_mark" = yes ]; then
    [ -f "$GUSTEL_FB_MARKER" ] || fail "the mark was not written"
  else
    [ -e "$GUSTEL_FB_MARKER" ] && fail "the mark was written"
  fi
  [ -z "$missing" ] && [ -n "$install" ] && fail "apt-get install ran with nothing missing: $install"
}

run_case "everything installed" \
  "" no no no no
run_case "a fresh machine: server package missing, no server" \
  "$GUSTEL_FB_PACKAGE cmake" no no yes yes
run_case "server package missing, another server answers on the port" \
  "$GUSTEL_FB_PACKAGE cmake" yes no no no
run_case "server package missing, a server installed by hand" \
  "$GUSTEL_FB_PACKAGE" no yes no no
run_case "server package installed, tools missing" \
  "cmake ninja-build" no no no no

if [ "$failures" -gt 0 ]; then
  echo "install_deps_test: $failures failure(s)"
  exit 1
fi
echo "install_deps_test: every case as expected"
