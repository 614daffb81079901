#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for a bounded time on its seed corpus.
#   bash fuzz/run.sh [seconds per target, default 60]
# Exits non-zero when a target finds a crash, a sanitizer report or a broken check; the input
# that did it is kept under build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${HORDETOWN_FUZZ_SECONDS:-60}}"
targets=(save_file profile rich_text)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"

findings=build/fuzz/findings
mkdir -p "$findings"
passed=0
failed=0
for t in "${targets[@]}"; do
  # New inputs go to a scratch folder; the committed seeds are only read.
  work="build/fuzz/corpus-$t"
  rm -rf "$work" && mkdir -p "$work"
  dict=()
  [[ -f "fuzz/$t.dict" ]] && dict=(-dict="fuzz/$t.dict")
  log="build/fuzz/$t.log"
  echo "-- fuzz $t for ${seconds} s"
  set +e
  # -timeout: one input taking 10 s is a finding too (a hang), not a slow run.
  "./build/fuzz/hordetown_fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/$t-" "${dict[@]}" \
    "$work" "fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  if [[ $rc -eq 0 ]]; then
    passed=$((passed + 1))
    echo "   ok: ${runs:-?} inputs (${rate:-?}/s), ${cov:-cov: ?}"
  else
    failed=$((failed + 1))
    echo "   FAILED (exit $rc) after ${runs:-?} inputs; the end of its log:"
    tail -n 60 "$log"
    ls -l "$findings" | grep -- "$t-" || true
  fi
done
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
