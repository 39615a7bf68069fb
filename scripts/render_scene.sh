#!/usr/bin/env bash
# Renders the README's picture of a three-date scene with view3dscene, from
# what the program itself writes. Needs Debian's view3dscene and xvfb.
# Usage: scripts/render_scene.sh [PATH-TO-SUNPATH] [OUTPUT-PNG]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$top/build/src/app/sunpath}")
output=$(realpath -m "${2:-$top/docs/sun_path.png}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Paris: midsummer, equinox and midwinter.
printf '48.85 2.35 3 21 6 21 3 21 12\n' | "$program" > /dev/null
# The scene has no viewpoint of its own; look at it from a little above the
# horizon, south of the dome, through a wrapper that inlines it unchanged.
printf '#VRML V2.0 utf8\r\nViewpoint { position 0 2.4 8.5 orientation 1 0 0 -0.26 }\r\nInline { url "Sun_path.wrl" }\r\n' > view.wrl
timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' \
  view3dscene view.wrl --geometry 800x600 --anti-alias 4 --screenshot 0 "$output" > /dev/null
echo "wrote $output"
