#!/bin/sh
# The web build's benchmark (make web-bench): sizes, page load to first
# frame, and the browser's time demo speed against the native build's, on
# the end-to-end demos that web/run-tests.sh keeps in build-web/capture/.
set -eu
cd "$(dirname "$0")/.."
[ -d build-web/capture/0 ] || { echo "no demos kept in build-web/capture: run make web-test first" >&2; exit 1; }
echo "machine: $(nproc) cores, $(chromium --version 2>/dev/null | head -n 1), $(em++ --version | head -n 1 | cut -c1-60)"
node bench/web-bench.js build-web/capture "$@"
