#!/bin/sh
# The demo: generates the example session's media, then runs velmora on it —
# probe, export (media referenced and embedded), and import of both AAF files
# back into REAPER projects.
set -eu
BUILD=${1:-build}
VELMORA="$BUILD/cli/velmora"
HERE=$(cd "$(dirname "$0")" && pwd)
OUT="$BUILD/demo"
rm -rf "$OUT"
mkdir -p "$OUT"

step() { printf '\n== %s\n$ %s\n' "$1" "$2"; }

# The session refers to its media as media/<name>; the generated files go to
# $OUT/media, so $OUT is given as a media folder.
"$BUILD/examples/velm_make_example_media" "$OUT/media" >/dev/null

step "The example media" "velmora probe $OUT/media/*"
"$VELMORA" probe "$OUT"/media/*

step "Export, media referenced" "velmora export examples/session/demo.rpp --media-dir $OUT -o $OUT/demo.aaf"
"$VELMORA" export "$HERE/session/demo.rpp" --media-dir "$OUT" -o "$OUT/demo.aaf"

step "Export, media embedded" "velmora export examples/session/demo.rpp --embed --media-dir $OUT -o $OUT/demo-embedded.aaf"
"$VELMORA" export "$HERE/session/demo.rpp" --embed --media-dir "$OUT" -o "$OUT/demo-embedded.aaf"

step "What the embedded AAF file holds" "velmora info $OUT/demo-embedded.aaf"
"$VELMORA" info "$OUT/demo-embedded.aaf"

step "Import of the referenced AAF file" "velmora import $OUT/demo.aaf -o $OUT/demo-imported.RPP"
"$VELMORA" import "$OUT/demo.aaf" -o "$OUT/demo-imported.RPP"

step "Import of the embedded AAF file (audio extracted)" "velmora import $OUT/demo-embedded.aaf -o $OUT/demo-embedded-imported.RPP"
"$VELMORA" import "$OUT/demo-embedded.aaf" -o "$OUT/demo-embedded-imported.RPP"

printf '\nDone. Results are in %s: demo.aaf, demo-embedded.aaf, the imported .RPP projects\nand the extracted audio in demo-embedded-media/.\n' "$OUT"
