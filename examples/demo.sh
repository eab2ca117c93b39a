#!/bin/sh
# The demo: runs velmora on the bundled example session.
set -eu
BUILD=${1:-build}
VELMORA="$BUILD/cli/velmora"
HERE=$(dirname "$0")
OUT="$BUILD/demo"
mkdir -p "$OUT"
echo "== velmora probe on the example media"
"$VELMORA" probe "$HERE"/session/media/* || true
