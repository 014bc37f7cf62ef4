#!/usr/bin/env bash
# Installs every build, test and demo dependency from Debian's packages.
# Idempotent: packages already present are left alone.
#
# Debian's Firebird server package is installed only when this computer has
# no Firebird server of its own: when a server answers on the program's port
# or one is installed outside Debian's packages, it is left alone and
# scripts/start-firebird.sh only checks it. When this script installs the
# server package, it leaves a mark (GUSTEL_FB_MARKER in scripts/settings.sh):
# only such a server is ever reconfigured by scripts/start-firebird.sh.
set -euo pipefail
. "$(dirname "$0")/settings.sh"

PKGS=(
  build-essential cmake ninja-build pkg-config git dpkg-dev lintian desktop-file-utils
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libqt6network6 libqt6test6 libgl-dev
  qt6-httpserver-dev qt6-websockets-dev prometheus-cpp-dev libqrencode-dev
  "$GUSTEL_FB_PACKAGE" firebird3.0-utils firebird-dev libfbclient2
  googletest libgtest-dev
  cups cups-client cups-bsd poppler-utils unrtf
  xvfb xauth x11-apps imagemagick locales fonts-dejavu-core openbox
  python3
  chromium chromium-driver python3-selenium python3-websocket
)
# Places where a Firebird server installed by hand (the maker's own kit)
# lives.
OTHER_SERVER_DIRS=${GUSTEL_FB_OTHER_DIRS:-/opt/firebird /usr/local/firebird}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

other_server() {  # prints why this computer has a Firebird server of its own
  if gustel_server_answers; then
    echo "a server answers on $GUSTEL_DB_HOST:$GUSTEL_DB_PORT"
    return 0
  fi
  for d in $OTHER_SERVER_DIRS; do
    if [ -d "$d" ]; then
      echo "a server is installed in $d"
      return 0
    fi
  done
  return 1
}

missing=()
install_server=false
for p in "${PKGS[@]}"; do
  installed "$p" && continue
  if [ "$p" = "$GUSTEL_FB_PACKAGE" ]; then
    if why=$(other_server); then
      echo "install-deps: $GUSTEL_FB_PACKAGE is not installed, but this computer has a Firebird server of its own ($why):"
      echo "install-deps: Debian's server is not installed beside it; scripts/start-firebird.sh checks that server."
      continue
    fi
    install_server=true
  fi
  missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if $install_server; then
    # The server package asks for the SYSDBA password on its first install
    # (and picks a random one when nobody answers); answer it up front.
    # scripts/start-firebird.sh sets it anyway when it differs.
    echo "$GUSTEL_FB_PACKAGE shared/firebird/sysdba_password/first_install password $GUSTEL_DB_PASSWORD" |
      debconf-set-selections
  fi
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
  if $install_server; then
    mkdir -p "$(dirname "$GUSTEL_FB_MARKER")"
    echo "$GUSTEL_FB_PACKAGE installed by scripts/install-deps.sh on $(date -u '+%Y-%m-%d %H:%M:%S UTC')" >"$GUSTEL_FB_MARKER"
    echo "install-deps: $GUSTEL_FB_PACKAGE installed here by these scripts (mark: $GUSTEL_FB_MARKER)"
  fi
fi

# The regional settings of the restaurants served: pt_BR.UTF-8.
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  sed -i 's/^# *\(pt_BR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi
echo "install-deps: all packages present"
