#!/usr/bin/env bash
# Installs what the build and the tests need, only where it is missing:
# Debian packages (apt-get as root, sudo otherwise) and the npm packages of package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libkeybinder-3.0-dev libnotify-dev
  libsqlite3-dev libcurl4-openssl-dev libsodium-dev libzip-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev googletest librsvg2-common
  xvfb openbox xdotool x11-utils x11-apps imagemagick dbus dbus-x11 python3 python3-dbusmock python3-gi
  minisign chromium unzip fonts-noto-cjk fonts-noto-color-emoji gnome-keyring
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "[bootstrap] installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then apt=(apt-get); else apt=(sudo apt-get); fi
  "${apt[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages: reinstall when the lock file changed since the last install.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "[bootstrap] npm ci"
  npm ci --no-audit --no-fund --loglevel=error
fi
