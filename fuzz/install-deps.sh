#!/bin/sh
# Installs the Debian packages the fuzz targets need (clang and its libFuzzer
# and sanitizer runtimes), only those missing.
set -eu
PACKAGES="clang libclang-rt-14-dev cmake make libpugixml-dev"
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
  echo "(then run make fuzz again)" >&2
  exit 1
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends $missing; then
  apt-get update
  apt-get install -y --no-install-recommends $missing
fi
