#!/bin/sh
# Installs Debian packages, only those missing: by default what the build and
# the tests need, or the packages given as arguments (make fuzz names its own).
set -eu
PACKAGES="cmake g++ make pkg-config libpugixml-dev libgtest-dev libbenchmark-dev python3-olefile libsndfile1-dev libsoxr-dev libzip-dev ffmpeg flac sox lame vorbis-tools opus-tools libxml2-utils zip unzip"
[ $# -gt 0 ] && PACKAGES="$*"
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "Missing packages:$missing" >&2
  echo "Run as root:  apt-get install -y$missing" >&2
  echo "(then run the same make command again)" >&2
  exit 1
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends $missing; then
  apt-get update
  apt-get install -y --no-install-recommends $missing
fi
