#!/bin/sh
# Stands in for the game in the end-to-end tests (SCRAPWICK_GAME) while they
# run: every run goes on to the native game (SCRAPWICK_WEB_NATIVE) as it is,
# and each time demo among them is kept in SCRAPWICK_WEB_CAPTURE/N/ for the
# browser to play: the demo file, the settings file the run started with
# (if any), its further options (args.txt), and the native statistics and
# output (and its first screenshot).
set -u
native="$SCRAPWICK_WEB_NATIVE"
capture="$SCRAPWICK_WEB_CAPTURE"
demo="" stats="" extra=""
prev=""
for a in "$@"; do
  case "$prev" in
    -timedemo|-TIMEDEMO) demo="$a" ;;
    -statdump|-STATDUMP) stats="$a" ;;
    -warp|-WARP|-hero|-HERO) extra="$extra$prev $a
" ;;
  esac
  prev="$a"
done
if [ -z "$demo" ] || [ -z "$stats" ] || [ ! -f "$demo" ]; then
  exec "$native" "$@"
fi
mkdir -p "$capture"
n=0
while ! mkdir "$capture/$n" 2>/dev/null; do n=$((n + 1)); done
dir="$capture/$n"
cp "$demo" "$dir/demo.dem"
[ -f settings.sav ] && cp settings.sav "$dir/settings.sav"
printf '%s' "$extra" > "$dir/args.txt"
"$native" "$@" > "$dir/native-output.txt" 2>&1
status=$?
cat "$dir/native-output.txt"
echo "$status" > "$dir/native-status.txt"
[ -f "$stats" ] && cp "$stats" "$dir/native-stats.txt"
[ -f shot0000.png ] && cp shot0000.png "$dir/native-shot0000.png"
exit "$status"
