#!/usr/bin/env bash
# Runs the viewer's browser test from ctest. Exits 77 (skipped), saying why,
# when Node, the viewer's npm packages or Chromium are missing, unless
# SUNPATH_REQUIRE_BROWSER is set, as CI does.
# Usage: test/run.sh PATH-TO-SUNPATH
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
missing=""
if ! command -v node > /dev/null 2>&1; then
  missing="node is missing (apt-get install nodejs npm)"
elif [ ! -d "$here/node_modules/x_ite" ] || [ ! -d "$here/node_modules/puppeteer-core" ]; then
  missing="the viewer's packages are missing (cd viewer && npm ci)"
elif [ ! -x "${CHROMIUM:-/usr/bin/chromium}" ]; then
  missing="chromium is missing (apt-get install chromium)"
fi
if [ -n "$missing" ]; then
  if [ -n "${SUNPATH_REQUIRE_BROWSER:-}" ]; then
    echo "viewer test: $missing" >&2
    exit 1
  fi
  echo "viewer test skipped: $missing"
  exit 77
fi
export SUNPATH_BINARY=$(realpath "$1")
cd "$here" && exec node --test test/
