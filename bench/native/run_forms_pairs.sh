#!/usr/bin/env bash
# The forms benchmark of two builds in turn, so that both meet the same machine: for telling
# a change's effect from the machine's mood. Each build folder must hold bench/text_bench and
# mevtool/mevtool (configured with -DPELAGON_BENCH=ON, as run_native_bench.sh does).
#
#   bench/native/run_forms_pairs.sh NAME_A BUILD_A NAME_B BUILD_B [PAIRS] [ROUNDS]
#
# Writes bench/runs/native-<UTC date>-forms-<NAME>-<i>.tsv per run, each ending with the run's
# start, end and load average, and prints the import rows of every run.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -ge 4 ] || { echo "usage: $0 NAME_A BUILD_A NAME_B BUILD_B [PAIRS] [ROUNDS]" >&2; exit 2; }
names=("$1" "$3")
builds=("$2" "$4")
pairs=${5:-3}
rounds=${6:-5}
for build in "${builds[@]}"; do
  for program in bench/text_bench mevtool/mevtool; do
    [ -x "$build/$program" ] || { echo "$0: $build/$program is missing" >&2; exit 2; }
  done
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
date=$(date -u +%Y-%m-%d)
for ((i = 1; i <= pairs; i++)); do
  # The first of each pair alternates, so neither build always runs on a cache the other warmed.
  order=(0 1)
  ((i % 2 == 0)) && order=(1 0)
  for k in "${order[@]}"; do
    out=$repo/bench/runs/native-$date-forms-${names[$k]}-$i.tsv
    printf 'figure\tvalue\n' >"$out"
    started=$(date -u '+%Y-%m-%d %H:%M:%S')
    "${builds[$k]}/bench/text_bench" --workdir "$work" --mevtool "${builds[$k]}/mevtool/mevtool" \
      --out "$out" --rounds "$rounds" | grep -E 'import' | sed "s/^/${names[$k]} $i: /"
    printf 'run_started_utc\t%s\nrun_ended_utc\t%s\nload_average_at_end\t%s\n' "$started" \
      "$(date -u '+%Y-%m-%d %H:%M:%S')" "$(cut -d' ' -f1-3 /proc/loadavg)" >>"$out"
  done
done
