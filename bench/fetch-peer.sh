#!/bin/sh
# Unpacks Debian's classic SDL 1.2 library (and libcaca, which it needs and the
# system may lack) into DIR/lib for the sprite benchmark's peer. Nothing is
# installed: the packages are downloaded and unpacked with dpkg-deb only.
# Exits 0 either way; the benchmark reports a peer it cannot load.
DIR=${1:?usage: fetch-peer.sh DIR}
[ -e "$DIR/lib/libSDL-1.2.so.0" ] && exit 0
mkdir -p "$DIR/debs" "$DIR/root" "$DIR/lib" || exit 0
cd "$DIR/debs" || exit 0
fetch() {
  apt-get download libsdl1.2debian libcaca0 >/dev/null 2>&1
}
if ! fetch; then
  if [ "$(id -u)" -eq 0 ]; then apt-get update -qq >/dev/null 2>&1; else sudo apt-get update -qq >/dev/null 2>&1; fi
  fetch || { echo "fetch-peer: the classic SDL 1.2 packages cannot be downloaded here"; exit 0; }
fi
for deb in ./*.deb; do dpkg-deb -x "$deb" "$DIR/root" || exit 0; done
for lib in libSDL-1.2.so.0 libcaca.so.0; do
  found=$(find "$DIR/root" -name "$lib" | head -n 1)
  [ -n "$found" ] && cp -L "$found" "$DIR/lib/$lib"
done
echo "fetch-peer: $(ls "$DIR/lib" | tr '\n' ' ')in $DIR/lib"
