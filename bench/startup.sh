#!/usr/bin/env bash
# Start-up cost: process start to the first statement of "Main" (which exits at once), against
# a bare LuaJIT process, both timed over the same interleaved rounds. The game is packed and
# installed once beforehand; the logo's second on screen is the game's choice, not start-up
# work, so it is set to zero.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
apphost="$root/build/${APPHOST_BENCH_BUILD:-default}/app/apphost"
[ -x "$apphost" ] || { echo "build the default preset first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/Assets/GameRes/Lua"
mkdir -p "$work/game/Assets/StreamingAssets/config"
echo 'os.exit(0)' >"$work/game/Assets/GameRes/Lua/Main.lua"
echo '{"main_version": 1}' >"$work/game/Assets/StreamingAssets/config/config.json"
run=("$apphost" run "$work/game" --data "$work/data" --packages "$work/packages" --splash 0)
"${run[@]}" >/dev/null 2>&1 || { echo "the start-up game does not run" >&2; exit 1; }

rounds=40
host_ns=0
lua_ns=0
for _ in $(seq "$rounds"); do
  t0=$(date +%s%N)
  "${run[@]}" >/dev/null 2>&1
  t1=$(date +%s%N)
  luajit -e '' >/dev/null 2>&1
  t2=$(date +%s%N)
  host_ns=$((host_ns + t1 - t0))
  lua_ns=$((lua_ns + t2 - t1))
done
awk -v h="$host_ns" -v l="$lua_ns" -v n="$rounds" 'BEGIN {
  printf "startup: apphost %.2f ms, luajit %.2f ms per process\n", h / n / 1e6, l / n / 1e6
  printf "ratio startup %.2f 20\n", h / l
  printf "time startup %.0f %.0f\n", h / n, l / n
}'
