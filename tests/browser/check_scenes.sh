#!/usr/bin/env bash
# Opens scenes made by the real program in a VRML browser's parser: tovrmlx3d
# (Debian's view3dscene package) reads the whole file and reports every
# problem on standard error, even though it exits 0.
# Usage: check_scenes.sh PATH-TO-SUNPATH
# Exits 77 (skipped) when tovrmlx3d is missing, unless SUNPATH_REQUIRE_BROWSER
# is set, as CI does.
set -u
program=$(realpath "$1")
if ! command -v tovrmlx3d >/dev/null 2>&1; then
  if [ -n "${SUNPATH_REQUIRE_BROWSER:-}" ]; then
    echo "tovrmlx3d is missing: apt-get install view3dscene" >&2
    exit 1
  fi
  echo "tovrmlx3d is missing: skipped (apt-get install view3dscene)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {
  local name=$1 answers=$2
  mkdir "$work/$name"
  (cd "$work/$name" && printf '%s\n' "$answers" | "$program" > /dev/null) || {
    echo "FAIL $name: the program failed"; failed=1; return; }
  if ! (cd "$work/$name" && timeout 120 tovrmlx3d Sun_path.wrl > converted.x3dv 2> problems.txt); then
    echo "FAIL $name: tovrmlx3d did not finish"; failed=1; return
  fi
  if [ -s "$work/$name/problems.txt" ] || [ ! -s "$work/$name/converted.x3dv" ]; then
    echo "FAIL $name: the browser's parser complained:"
    cat "$work/$name/problems.txt"
    failed=1
    return
  fi
  echo "ok   $name"
}

check one-date      "45 0 1 21 6"
check two-dates     "45 0 2 21 6 1 12"
check three-dates   "48.85 2.35 3 21 6 21 3 21 12"
check date-1-skipped "80 0 3 21 12 21 6 21 3"
check equator       "0 0 1 21 3"
check midnight-sun  "80 0 1 21 6"
exit $failed
