#!/bin/sh
# The web build's tests: the end-to-end demo tests run once more with their
# time demos kept (web/capture-game.sh in place of the game, passing each run
# on to the native Release build), then web/test-web.js plays the page in
# headless Chromium, those demos among it.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
capture="$root/build-web/capture"
rm -rf "$capture"
mkdir -p "$capture"
e2e="$(find build-test -maxdepth 1 -name test_e2e -type f | head -n 1)"
[ -n "$e2e" ] || { echo "no build-test/test_e2e: make build-test first" >&2; exit 1; }
echo "Keeping the end-to-end time demos and their native statistics in $capture"
( cd build-test &&
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
  SCRAPWICK_TOOL="$root/build/scrapwick-tool" \
  SCRAPWICK_GAME="$root/web/capture-game.sh" \
  SCRAPWICK_WEB_NATIVE="$root/build/scrapwick" \
  SCRAPWICK_WEB_CAPTURE="$capture" \
  SCRAPWICK_BUILD_DIR="$root/build" \
  SCRAPWICK_SOURCE_DIR="$root" \
  "$root/$e2e" --gtest_brief=1 \
    --gtest_filter='DemoRunTest.*:Playthrough.*:WarpedDemo.ARecorded*-DemoRunTest.PlayedInRealTime*' )
SCRAPWICK_WEB_CAPTURE="$capture" node --test web/test-web.js
