#!/bin/sh
# Runs every benchmark program of a build (default build-bench) and of its
# SDL 1.2 build (default BUILD-sdl12, which holds the sprite program), then
# the whole-program figures, the network game's figures and the window
# figures of both builds, and prints all goals together at the end. Extra
# arguments go to every program.
BUILD=${1:-build-bench}
[ $# -gt 0 ] && shift
case ${1:-} in
  -* | '') SDL12=$BUILD-sdl12 ;;
  *) SDL12=$1; shift ;;
esac
SUMMARY="$(cd "$BUILD" && pwd)/bench-summary.txt"
: > "$SUMMARY"
status=0
for program in "$BUILD"/bench_* "$SDL12"/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  SCRAPWICK_BENCH_SUMMARY="$SUMMARY" "$program" "$@" || status=1
done
echo "== whole program"
SCRAPWICK_BENCH_SUMMARY="$SUMMARY" sh "$(dirname "$0")/whole-program.sh" "$BUILD" || status=1
echo "== network game: two programs through the test relay"
SCRAPWICK_BENCH_SUMMARY="$SUMMARY" "$BUILD/net_bench" "$(cd "$BUILD" && pwd)" || status=1
echo "== window, start-up and memory: the SDL 2 build beside the SDL 1.2 build"
SCRAPWICK_BENCH_SUMMARY="$SUMMARY" sh "$(dirname "$0")/window.sh" "$BUILD" "$SDL12" || status=1
echo
echo "== All goals (also in $SUMMARY)"
cat "$SUMMARY"
exit $status
