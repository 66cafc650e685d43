#!/bin/sh
# Whole-program figures of a build (default build-bench): frames per second of
# the time demo (headless), peak resident memory while playing the demo game,
# processor use while playing it in a window (Xvfb) at about 60 frames a
# second, and start-up (to the first frame, plus shutdown). Goals beside each.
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
say "  $(printf '%-58s' 'peak resident memory playing the demo game') $((rss / 1024)) MB  goal 32 MB  $(awk -v r="$rss" 'BEGIN{print (r<32768)?"met":"NOT MET"}')"

# Start-up to the first frame and straight out again: a demo of one frame.
SDL_VIDEODRIVER=dummy /usr/bin/time -f "%e" -o start.txt "$GAME" -pak "$PAK" -timedemo one.dem > /dev/null 2>&1
start=$(cat start.txt)
say "  $(printf '%-58s' 'start-up to the first frame, with shutdown') $start s  goal 0.3 s  $(awk -v s="$start" 'BEGIN{print (s<0.3)?"met":"NOT MET"}')"

# Real-time play in a window: processor time of the game over its wall time.
if command -v Xvfb > /dev/null 2>&1; then
  display=:$((90 + $$ % 100))
  Xvfb "$display" -screen 0 1024x768x24 > /dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=$display /usr/bin/time -f "%e %U %S" -o play.txt "$GAME" -pak "$PAK" -playdemo game60.dem > /dev/null 2>&1
  kill "$xvfb" 2> /dev/null
  wait "$xvfb" 2> /dev/null
  cpu=$(awk '{printf "%.1f", 100 * ($2 + $3) / $1}' play.txt)
  say "  $(printf '%-58s' 'processor use playing in a window at ~60 fps') $cpu %  goal 5 %  $(awk -v c="$cpu" 'BEGIN{print (c<5)?"met":"NOT MET"}')  ($(cat play.txt) s wall, user, system)"
else
  say "  processor use in a window: no Xvfb here"
fi
