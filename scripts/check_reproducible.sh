#!/usr/bin/env bash
# Builds the Debian package and the Windows zip twice from the last commit,
# from two clones at two paths of different lengths, one after the other (so
# at different times), under different umasks and time zones, and checks that
# each pair is the same bytes. On a difference it says which files differ
# inside the package.
#
# Usage: scripts/check_reproducible.sh [deb] [windows]   (default: both)
# Needs: git, cmake, dpkg-dev, npm (the viewer's packages, from its
# lockfile), and for the zip the mingw-w64 cross compiler and unzip.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
what=("$@")
[ ${#what[@]} -gt 0 ] || what=(deb windows)

fail() {
  echo "check_reproducible: $*" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sunpath-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The two places: different names, depths and lengths.
places=("$scratch/a/sunpath" "$scratch/second-build/of/the/same/commit/sunpath-source")
masks=(022 002)
zones=(UTC Pacific/Kiritimati)

# One build: a fresh clone of the last commit, its viewer packages as its
# lockfile says, then the packages asked for, copied to OUT.
build_once() { # PLACE UMASK TZ OUT
  local place=$1 out=$4
  (
    umask "$2"
    export TZ=$3
    mkdir -p "$(dirname "$place")" "$out"
    git clone -q --no-hardlinks "$top" "$place"
    # X_ITE, which both packages hold beside sunpath-view, comes from npm.
    (cd "$place/viewer" && npm ci --omit=dev --no-audit --no-fund --loglevel=error > /dev/null)
    for kind in "${what[@]}"; do
      case "$kind" in
        deb)
          cmake -S "$place" -B "$place/build" -DBUILD_TESTING=OFF > /dev/null
          cmake --build "$place/build" -j2 --target package > "$out/deb.log" 2>&1 ||
            { cat "$out/deb.log" >&2; exit 1; }
          cp "$place"/build/sunpath_*.deb "$out/"
          ;;
        windows)
          cmake -S "$place" -B "$place/build-windows" --toolchain cmake/toolchains/windows.cmake \
            -DBUILD_TESTING=OFF > /dev/null
          cmake --build "$place/build-windows" -j2 --target package > "$out/windows.log" 2>&1 ||
            { cat "$out/windows.log" >&2; exit 1; }
          cp "$place"/build-windows/sunpath-*-windows-*.zip "$out/"
          ;;
        *) fail "unknown kind '$kind' (deb or windows)" ;;
      esac
    done
  )
}

# What differs between two packages: their members, then each file inside.
explain_deb() { # FIRST SECOND
  local side deb
  for side in 1 2; do
    deb=$1
    [ "$side" = 1 ] || deb=$2
    mkdir -p "$scratch/deb/$side/control" "$scratch/deb/$side/data"
    (cd "$scratch/deb/$side" && ar tv "$deb" > members && ar x "$deb" &&
      tar -xf control.tar.* -C control && tar -tvf control.tar.* > control.list &&
      tar -xf data.tar.* -C data && tar --full-time -tvf data.tar.* > data.list)
  done
  diff "$scratch/deb/1/members" "$scratch/deb/2/members" || true
  diff "$scratch/deb/1/control.list" "$scratch/deb/2/control.list" || true
  diff "$scratch/deb/1/data.list" "$scratch/deb/2/data.list" || true
  diff -r "$scratch/deb/1/control" "$scratch/deb/2/control" || true
  diff -rq "$scratch/deb/1/data" "$scratch/deb/2/data" || true
}

explain_zip() { # FIRST SECOND
  diff <(zipinfo -l "$1" | tail -n +3) <(zipinfo -l "$2" | tail -n +3) || true
  mkdir -p "$scratch/zip/1" "$scratch/zip/2"
  unzip -q "$1" -d "$scratch/zip/1"
  unzip -q "$2" -d "$scratch/zip/2"
  diff -rq "$scratch/zip/1" "$scratch/zip/2" || true
}

for i in 0 1; do
  echo "== build $((i + 1)): ${places[$i]} (umask ${masks[$i]}, TZ=${zones[$i]})"
  build_once "${places[$i]}" "${masks[$i]}" "${zones[$i]}" "$scratch/out$i"
done

status=0
for first in "$scratch"/out0/*.deb "$scratch"/out0/*.zip; do
  [ -e "$first" ] || continue
  name=$(basename "$first")
  second=$scratch/out1/$name
  [ -f "$second" ] || fail "the second build made no $name"
  if cmp -s "$first" "$second"; then
    echo "$name: the same $(stat -c %s "$first") bytes from both builds ($(sha256sum < "$first" | cut -c1-16))"
  else
    echo "$name differs between the two builds:" >&2
    cmp "$first" "$second" >&2 || true
    case "$name" in
      *.deb) explain_deb "$first" "$second" >&2 ;;
      *.zip) explain_zip "$first" "$second" >&2 ;;
    esac
    status=1
  fi
done
exit $status
