#!/bin/sh
# The demo: runs velmora on the bundled example session.
set -eu
BUILD=${1:-build}
VELMORA="$BUILD/cli/velmora"
HERE=$(dirname "$0")
OUT="$BUILD/demo"
mkdir -p "$OUT"
echo "== generated example media, and velmora probe on them"
"$BUILD/examples/velm_make_example_media" "$OUT/media" >/dev/null
"$VELMORA" probe "$OUT"/media/*
