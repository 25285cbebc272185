#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# The single list of system dependencies: ./run, ./test and CI all come through here.
set -euo pipefail

pacotes=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-translations-l10n
  libgl-dev
  pxlib-dev
  libexpat1-dev
  clang libclang-rt-14-dev
  libsqlite3-dev
  libbenchmark-dev
  libzip-dev
  poppler-utils
  gnumeric python3-pandas
  strace
  xvfb openbox xdotool x11-apps x11-utils imagemagick sqlite3
  at-spi2-core python3-pyatspi dbus-daemon
  desktop-file-utils dpkg-dev
  lintian
  fonts-dejavu-core fonts-liberation2
  postgresql libqt6sql6-psql libpq-dev
  libreoffice-calc-nogui
)

faltando=()
for p in "${pacotes[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    faltando+=("$p")
  fi
done

if [ ${#faltando[@]} -eq 0 ]; then
  exit 0
fi

echo "Instalando pacotes: ${faltando[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${faltando[@]}"
