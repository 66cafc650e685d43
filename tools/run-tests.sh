#!/bin/sh
# Runs the test suites of several build trees at the same time, JOBS tests
# at once in all (shared out between the trees, at least one each), every
# line of output headed by its tree's name. Exits non-zero when any tree's
# suite failed; each tree's whole log is kept in TREE/Testing/run.log.
# Usage: tools/run-tests.sh JOBS TREE...
set -u
jobs=$1
shift
trees=$#
[ "$trees" -ge 1 ] || { echo "usage: $0 JOBS TREE..." >&2; exit 2; }
status_dir=$(mktemp -d)
trap 'rm -rf "$status_dir"' EXIT
each=$((jobs / trees))
extra=$((jobs % trees))
i=0
for tree in "$@"; do
    n=$each
    [ "$i" -lt "$extra" ] && n=$((n + 1))
    [ "$n" -ge 1 ] || n=1
    mkdir -p "$tree/Testing"
    (
        ctest --test-dir "$tree" --output-on-failure -j "$n" 2>&1
        echo $? >"$status_dir/$i"
    ) | tee "$tree/Testing/run.log" | sed -u "s|^|[$tree] |" &
    i=$((i + 1))
done
wait
failed=0
i=0
echo
for tree in "$@"; do
    s=$(cat "$status_dir/$i" 2>/dev/null || echo "?")
    summary=$(grep -E "tests passed" "$tree/Testing/run.log" | tail -n 1)
    echo "$tree: ${summary:-no summary} (ctest status $s)"
    # What did not pass, skipped cases among it.
    grep -E "\((Skipped|Failed|Timeout|Not Run|Disabled)\)|\*\*\*(Exception|Timeout)" \
        "$tree/Testing/run.log" | grep -v "^ *[0-9]*/[0-9]* Test" | sed "s|^|  |"
    [ "$s" = 0 ] || failed=1
    i=$((i + 1))
done
exit $failed
