#!/usr/bin/env bash
# Runs every test layer (native, type check, front-end unit, browser, desktop) and prints one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="$build/test-results"
mkdir -p "$out"
total_pass=0
total_fail=0
broken=()

count() {  # layer name, passed, failed, exit code
  local name=$1 pass=$2 fail=$3 rc=$4
  echo "[test] $name: $pass passed, $fail failed"
  total_pass=$((total_pass + pass))
  total_fail=$((total_fail + fail))
  if [ "$rc" -ne 0 ] && [ "$fail" -eq 0 ]; then broken+=("$name"); fi
}

echo "[test] native (GoogleTest under CTest)"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure >"$out/native.log" 2>&1
rc=$?
grep -E '^\s*[0-9]+/[0-9]+ Test .*(\*\*\*Failed|\*\*\*Exception|\*\*\*Timeout| Failed +[0-9.]+ sec)' "$out/native.log" || true
line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out/native.log" | tail -n1)
all=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
[ -n "$line" ] || { all=0; bad=0; tail -n 30 "$out/native.log"; }
count native $((all - bad)) "$bad" $rc

echo "[test] type check (tsc --noEmit)"
npx tsc --noEmit >"$out/typecheck.log" 2>&1
rc=$?
errors=$(grep -cE 'error TS[0-9]+' "$out/typecheck.log")
[ "$rc" -ne 0 ] && head -n 40 "$out/typecheck.log"
if [ "$rc" -eq 0 ]; then count typecheck 1 0 0; else count typecheck 0 "$errors" $rc; fi

echo "[test] front-end unit (Vitest)"
npx vitest run --reporter=dot --reporter=json --outputFile.json="$out/vitest.json" >"$out/unit.log" 2>&1
rc=$?
if [ -f "$out/vitest.json" ]; then
  read -r pass fail < <(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests)' "$PWD/$out/vitest.json")
else
  pass=0; fail=0
fi
[ "$rc" -ne 0 ] && grep -E 'FAIL|✗|×|AssertionError|Error:' "$out/unit.log" | head -n 40
count unit "$pass" "$fail" $rc

echo "[test] browser mode (Playwright, Chromium)"
node tests/e2e/run.mjs >"$out/e2e.log" 2>&1
rc=$?
line=$(grep -E '[0-9]+ passed, [0-9]+ failed' "$out/e2e.log" | tail -n1)
pass=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+')
fail=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+')
[ -n "$line" ] || { pass=0; fail=0; }
[ "$rc" -ne 0 ] && tail -n 40 "$out/e2e.log"
count browser "${pass:-0}" "${fail:-0}" $rc

echo "[test] desktop (the real shell under Xvfb)"
NYSK_BUILD="$PWD/$build" /usr/bin/python3 tests/desktop/run.py >"$out/desktop.log" 2>&1
rc=$?
line=$(grep -E '^desktop: [0-9]+ passed, [0-9]+ failed' "$out/desktop.log" | tail -n1)
pass=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+')
fail=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+')
[ -n "$line" ] || { pass=0; fail=0; }
[ "$rc" -ne 0 ] && grep -v '^ok ' "$out/desktop.log" | head -n 80
count desktop "${pass:-0}" "${fail:-0}" $rc

if [ ${#broken[@]} -gt 0 ]; then
  echo "[test] layers that failed to run: ${broken[*]}"
  total_fail=$((total_fail + ${#broken[@]}))
fi
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
