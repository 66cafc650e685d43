#!/bin/sh
# Installs the Debian packages the build needs, only those that are missing.
# Further package names given as arguments are installed the same way
# (`make fuzz` asks for clang and its libFuzzer runtime).
set -e
PACKAGES="cmake ninja-build g++ pkg-config libsdl1.2-compat-dev libsdl2-dev libgtest-dev libbenchmark-dev libgif-dev libpng-dev xvfb openbox xdotool $*"
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
$SUDO apt-get install -y -qq $missing
