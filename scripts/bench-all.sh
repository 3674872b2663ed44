#!/usr/bin/env bash
# Runs every benchmark under bench/; each prints its figures as ratios to a baseline in the same run.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
export NYSK_BUILD="$PWD/$build"
status=0
for driver in bench/*.py; do
  echo "== $driver"
  /usr/bin/python3 "$driver" || status=1
done
for bench in bench/*.bench.mjs; do
  [ -e "$bench" ] || continue
  echo "== $bench"
  node "$bench" || status=1
done
echo "== front-end benchmarks (Vitest bench)"
npx vitest bench --run 2>&1 | grep -vE '^\s*$' || status=1
exit $status
