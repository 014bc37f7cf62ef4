#!/usr/bin/env bash
# Installs every build, test and demo dependency from Debian's packages.
# Idempotent: packages already present are left alone.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libqt6network6 libqt6test6 libgl-dev
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  googletest libgtest-dev
  cups cups-client cups-bsd poppler-utils unrtf
  xvfb xauth x11-apps imagemagick locales fonts-dejavu-core openbox
  python3
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # The server package asks for the SYSDBA password on its first install (and
  # picks a random one when nobody answers); answer it up front.
  # scripts/start-firebird.sh sets it anyway when it differs.
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password bronzeowl" | debconf-set-selections
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The regional settings of the restaurants served: pt_BR.UTF-8.
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  sed -i 's/^# *\(pt_BR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi
echo "install-deps: all packages present"
