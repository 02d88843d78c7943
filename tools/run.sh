#!/bin/sh
# Starts the program: the desktop host when it is built, else the standalone
# page's path for a browser.
set -eu
cd "$(dirname "$0")/.."
if [ -x build/host/brelvano-pro ]; then exec build/host/brelvano-pro "$@"; fi
echo "Open in a browser: $(pwd)/build/page/brelvano-standalone.html"
