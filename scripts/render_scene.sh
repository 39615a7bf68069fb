#!/usr/bin/env bash
# Makes the pictures of the README and of docs/viewer.md: three dates at
# Paris, written by the program itself, shown by sunpath-view in headless
# Chromium with its legend, the compass points and the story of one position
# pointed at, with the stick's shadow; and the page's table of the positions.
# The globe wears Debian's Earth image (package xplanet-images) when it is
# installed.
# Needs: node, chromium, "npm ci" run in viewer/, and sunpath-view built
# beside sunpath (build/src/view/sunpath-view), or named by SUNPATH_VIEW.
# Usage: scripts/render_scene.sh [PATH-TO-SUNPATH] [OUTPUT-PNG] [TABLE-PNG]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$top/build/src/app/sunpath}")
output=$(realpath -m "${2:-$top/docs/sun_path.png}")
table=$(realpath -m "${3:-$(dirname "$output")/sun_path_table.png}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Paris: midsummer, equinox and midwinter.
(cd "$work" && printf '48.85 2.35 3 21 6 21 3 21 12\n' | "$program" > /dev/null)
earth=/usr/share/xplanet/images/earth.jpg
if [ -f "$earth" ]; then
  cp "$earth" "$work/ndvi.fasir.199812.jpg"
fi
SUNPATH_BINARY=$program node "$top/viewer/tools/picture.js" "$work" "$output" "$table"
echo "wrote $output and $table"
