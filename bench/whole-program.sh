#!/bin/sh
# Whole-program figures of a build (default build-bench) without a window:
# frames per second of the time demo (headless, sound off) and its peak
# resident memory. Goals beside each. The window, start-up and window memory
# figures are bench/window.sh's.
BUILD=$(cd "${1:-build-bench}" && pwd)
GAME="$BUILD/scrapwick"
PAK="$BUILD/pmx.pak"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/make_demo" "$WORK" || exit 1
cd "$WORK" || exit 1
SUMMARY="${SCRAPWICK_BENCH_SUMMARY:-/dev/null}"
say() { echo "$1"; echo "$1" >> "$SUMMARY"; }

export SDL_AUDIODRIVER=dummy
# Time demo, headless, under /usr/bin/time for the peak resident size.
SDL_VIDEODRIVER=dummy /usr/bin/time -f "%M %e %U %S" -o time.txt "$GAME" -pak "$PAK" -timedemo game.dem > out.txt 2>&1
line=$(grep '^timedemo:' out.txt)
fps=$(echo "$line" | sed 's/.* \([0-9.]*\) fps.*/\1/')
rss=$(awk '{print $1}' time.txt)
say "  $(printf '%-58s' 'time demo, headless (frames per second)') $fps  goal 3000  $(awk -v f="$fps" 'BEGIN{print (f>=3000)?"met":"NOT MET"}')  ($line)"
say "  $(printf '%-58s' 'peak resident memory of the time demo, headless') $((rss / 1024)) MB  goal 32 MB  $(awk -v r="$rss" 'BEGIN{print (r<32768)?"met":"NOT MET"}')"
