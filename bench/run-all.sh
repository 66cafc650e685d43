#!/bin/sh
# Runs every benchmark program of a build (default build-bench), then the
# whole-program figures, and prints all goals together at the end. Extra arguments go to every program.
BUILD=${1:-build-bench}
[ $# -gt 0 ] && shift
SUMMARY="$(cd "$BUILD" && pwd)/bench-summary.txt"
: > "$SUMMARY"
status=0
for program in "$BUILD"/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  SCRAPWICK_BENCH_SUMMARY="$SUMMARY" "$program" "$@" || status=1
done
echo "== whole program"
SCRAPWICK_BENCH_SUMMARY="$SUMMARY" sh "$(dirname "$0")/whole-program.sh" "$BUILD" || status=1
echo
echo "== All goals (also in $SUMMARY)"
cat "$SUMMARY"
exit $status
