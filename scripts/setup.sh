#!/usr/bin/env bash
# Installs what is missing on a Debian machine, then builds the studio and the host.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config
  libcpp-httplib-dev nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev libssl-dev
  libwebkit2gtk-4.1-dev libgtest-dev
)
# Tests also drive a real window, a folder dialog and a browser.
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xauth x11-utils xdotool imagemagick openbox wmctrl dbus dbus-x11 curl chromium)
fi
command -v node > /dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

npm ci --no-audit --no-fund
(cd studio && npm ci --no-audit --no-fund && npm run build)
cmake --preset default -DLUMORA_WEB_DIR="$PWD/studio/dist"
cmake --build --preset default
