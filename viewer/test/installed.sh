#!/usr/bin/env bash
# Installs a build tree into a scratch prefix, as "cmake --install" does for
# a person, and runs the installed page's test on it (test/run.sh PREFIX
# installed), which skips as run.sh does when something it needs is missing.
# Usage: test/installed.sh CMAKE BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d "${TMPDIR:-/tmp}/sunpath-installed-prefix.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
if ! "$1" --install "$2" --prefix "$prefix" > "$prefix.log" 2>&1; then
  cat "$prefix.log" >&2
  rm -f "$prefix.log"
  exit 1
fi
rm -f "$prefix.log"
"$here/run.sh" "$prefix" installed
