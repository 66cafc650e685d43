#!/bin/sh
# Runs every fuzzer of a fuzz build for a while, a few at a time:
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS_EACH PARALLEL [TARGET...]
# Each fuzzer starts from its kept corpus (BUILD_DIR/fuzz-corpus/NAME, grown
# run after run), the generated seeds and the kept crash inputs, with its
# dictionary. Crashes, hangs and leaks land in BUILD_DIR/fuzz-findings/NAME;
# logs in BUILD_DIR/fuzz-logs. Exits 1 when anything was found.
set -u
build=$(cd "$1" && pwd) # absolute: the targets change their working directory
seconds=$2
parallel=$3
shift 3
source_dir=$(cd "$(dirname "$0")" && pwd)
targets="$*"
# Without names: every target of the build (written by fuzz/fuzz.cmake).
[ -n "$targets" ] || targets=$(cat "$build/fuzz-targets.txt") || exit 1

"$build/scrapwick-fuzz-seeds" "$build/fuzz-seeds" >/dev/null || exit 1
mkdir -p "$build/fuzz-logs"

run_one() {
    name=$1
    corpus="$build/fuzz-corpus/$name"
    findings="$build/fuzz-findings/$name"
    mkdir -p "$corpus" "$findings" "$source_dir/regressions/$name"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    LSAN_OPTIONS="suppressions=$source_dir/../tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -dict="$source_dir/dict/$name.dict" \
        -artifact_prefix="$findings/" "$corpus" "$build/fuzz-seeds/$name" \
        "$source_dir/regressions/$name" >"$build/fuzz-logs/$name.log" 2>&1
    echo "$name: exit $?, $(grep -h 'stat::number_of_executed_units' "$build/fuzz-logs/$name.log" | awk '{print $2}') executions"
}

export build seconds source_dir
running=0
for name in $targets; do
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait
        running=0
    fi
done
wait

found=0
for name in $targets; do
    for f in "$build/fuzz-findings/$name"/*; do
        [ -e "$f" ] || continue
        echo "finding: $f"
        found=1
    done
done
exit $found
