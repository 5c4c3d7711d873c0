#!/usr/bin/env bash
# Makes the README's pictures of Zunwatch from the README's own example: the
# bomber against the scanner, the page after 9000 instructions as headless
# Chromium shows it (docs/zunwatch-page.png, 1220 x 800) and the core that
# --png draws at the same moment (docs/zunwatch-core.png).
#
#   docs/make_pictures.sh [ZUNWATCH]
#
# ZUNWATCH defaults to build/default/bin/Zunwatch; Chromium is found as
# chromium or chromium-browser.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
zunwatch="${1:-$repo/build/default/bin/Zunwatch}"
browser="$(command -v chromium || command -v chromium-browser || true)"
if [[ ! -x "$zunwatch" ]]; then
  echo "make_pictures.sh: $zunwatch is missing; build it with: cmake --build --preset default --target tools" >&2
  exit 1
fi
if [[ -z "$browser" ]]; then
  echo "make_pictures.sh: Chromium is needed (Debian package chromium)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$zunwatch" "$repo/examples/bomber.red" "$repo/examples/scanner.red" --at 4000 \
  -o "$work/battle.html" --png "$work/core.png" --cycle 9000 >/dev/null

flags=(--headless --disable-gpu --disable-background-networking --disable-component-update --disable-sync
  --no-first-run --hide-scrollbars "--user-data-dir=$work/profile" --window-size=1220,800
  --virtual-time-budget=10000 "--screenshot=$work/page.png")
if [[ "$(id -u)" == 0 ]]; then
  flags+=(--no-sandbox)
fi
"$browser" "${flags[@]}" "file://$work/battle.html#9000" 2>/dev/null
[[ -s "$work/page.png" ]] || { echo "make_pictures.sh: Chromium wrote no picture" >&2; exit 1; }

cp "$work/page.png" "$repo/docs/zunwatch-page.png"
cp "$work/core.png" "$repo/docs/zunwatch-core.png"
echo "wrote docs/zunwatch-page.png and docs/zunwatch-core.png"
