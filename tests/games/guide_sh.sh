#!/bin/bash
# Runs the shell snippets of a guide, in order, with `apphost` on the PATH, in a fresh folder
# holding a copy of the fixture game as ./tiles. Usage: guide_sh.sh GUIDE APPHOST_DIR GAME WORK
set -euo pipefail
guide=$1 bin=$2 game=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cp -r "$game" "$work/tiles"
awk '/^```sh[[:space:]]*$/ {inside = 1; next} /^```[[:space:]]*$/ {inside = 0; next} inside' \
  "$guide" > "$work/snippets.sh"
test -s "$work/snippets.sh"
cd "$work"
PATH="$bin:$PATH" HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/share" \
  bash -euo pipefail -x snippets.sh
echo "guide: the shell snippets of $(basename "$guide") ran"
