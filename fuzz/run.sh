#!/usr/bin/env bash
# Runs fuzz harnesses built by `make fuzz`.
#
#   fuzz/run.sh <harness|all> [seconds] [libFuzzer options...]
#
# New inputs go to build-fuzz/corpus/<harness>/ (the committed corpus under
# fuzz/corpus/ is only read); findings to build-fuzz/findings/<harness>/.
# With seconds 0 each harness only replays its corpus and kept findings.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD:-build-fuzz}

# The longest input worth trying per format.
max_len() {
  case "$1" in
    compressormap|template|unzip) echo 70000 ;;
    catalog|versionblock|document) echo 20000 ;;
    airflow_*|menu|xml|updateinfo|language|settings|ini|registry|html) echo 8192 ;;
    *) echo 1024 ;;
  esac
}

harnesses=()
if [ "${1:-all}" = all ]; then
  for d in fuzz/corpus/*/; do harnesses+=("$(basename "$d")"); done
else
  harnesses=("$1")
fi
seconds=${2:-60}
shift $(( $# > 2 ? 2 : $# ))

status=0
for h in "${harnesses[@]}"; do
  bin="$build/fuzz_$h"
  [ -x "$bin" ] || { echo "no harness $bin: run make fuzz first" >&2; exit 1; }
  work="$build/corpus/$h"
  findings="$build/findings/$h/"
  mkdir -p "$work" "$findings"
  kept=()
  [ -d "tests/fixtures/fuzz/$h" ] && kept=("tests/fixtures/fuzz/$h")
  common=(-rss_limit_mb=2048 -timeout=5 -max_len="$(max_len "$h")" -artifact_prefix="$findings")
  [ -f "fuzz/dict/$h.dict" ] && common+=(-dict="fuzz/dict/$h.dict")
  echo "== $h"
  if [ "$seconds" = 0 ]; then
    "$bin" "${common[@]}" -runs=0 "$@" "fuzz/corpus/$h" "${kept[@]}" || status=1
  else
    "$bin" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 "$@" \
      "$work" "fuzz/corpus/$h" "${kept[@]}" || status=1
  fi
done
exit $status
