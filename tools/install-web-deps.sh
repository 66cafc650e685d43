#!/bin/sh
# What the web build and its tests need beyond tools/install-deps.sh:
# Debian's emscripten (with the Node modules its optimiser reads), Debian's
# Chromium for the headless tests, and playwright-core from npm (in
# build-web/node/) to drive that Chromium. Only what is missing is installed.
set -e
# Node with npm may come from elsewhere than Debian: its packages only
# where the commands are missing.
node_packages=""
command -v node >/dev/null 2>&1 || node_packages="nodejs"
command -v npm >/dev/null 2>&1 || node_packages="$node_packages npm"
sh "$(dirname "$0")/install-deps.sh" emscripten chromium $node_packages
prefix="${1:-build-web/node}"
if [ ! -f "$prefix/node_modules/playwright-core/package.json" ]; then
  mkdir -p "$prefix"
  echo "Installing playwright-core into $prefix"
  npm install --prefix "$prefix" --no-audit --no-fund --silent playwright-core@1.66.1
fi
