#!/usr/bin/env bash
# Installs everything Mirvo needs to build, run and test on Debian bookworm: the Debian
# packages (compilers, GTK, WebKitGTK, Brotli, the tools that build and check the Debian
# package, test and art tools, Xvfb, Chromium) and the npm packages of the page tests. Safe to
# run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libepoxy-dev libbrotli-dev nlohmann-json3-dev
  libfreexl-dev liborcus-dev libseccomp-dev zlib1g-dev clang libclang-rt-14-dev
  libgsf-1-dev libxml2-dev
  python3-xlwt python3-xlsxwriter python3-odf python3-pil
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick dbus-x11
  fonts-noto-color-emoji fonts-dejavu-core
  chromium webp librsvg2-bin
  desktop-file-utils appstream libxml2-utils shared-mime-info file man-db
  dpkg-dev debhelper lintian
  hyperfine zip unzip util-linux procps openbox shellcheck python3 llvm e2fsprogs
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The page tests use Debian's Chromium, never a browser that Playwright downloads.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [ ! -d node_modules/@playwright/test ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
