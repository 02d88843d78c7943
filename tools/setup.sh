#!/bin/sh
# Installs what this machine lacks, and only that: Debian packages, then the
# pinned npm packages. Safe to run again; a second run does nothing.
set -eu
cd "$(dirname "$0")/.."

PKGS="build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
libbenchmark-dev nlohmann-json3-dev emscripten libbrotli-dev brotli
libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth dbus-x11
imagemagick chromium fonts-dejavu-core x11-utils zbar-tools nodejs npm
zlib1g-dev python3-openpyxl clang-14 libclang-rt-14-dev python3-fonttools python3-brotli
poppler-utils python3-ezdxf"

# One query for the whole list: a package that is not installed (or not
# known at all) has no "ok installed" line.
# shellcheck disable=SC2086
installed=$(dpkg-query -W -f='${Package} ${Status}\n' $PKGS 2>/dev/null | sed -n 's/^\([^ :]*\)\(:[^ ]*\)\{0,1\} .*ok installed$/\1/p' || true)
installed=" $(echo $installed) "
missing=""
for p in $PKGS; do
  case "$installed" in *" $p "*) ;; *) missing="$missing $p" ;; esac
done
# node and npm may come from outside Debian on a prepared machine; keep those.
if command -v node >/dev/null 2>&1; then missing=$(echo "$missing" | sed 's/ nodejs//'); fi
if command -v npm >/dev/null 2>&1; then missing=$(echo "$missing" | sed 's/ npm//'); fi

if [ -n "$(echo "$missing" | tr -d ' ')" ]; then
  echo "setup: installing$missing"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  $SUDO apt-get install -y --no-install-recommends $missing
fi

stamp=node_modules/.setup-stamp
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund
  touch "$stamp"
fi
