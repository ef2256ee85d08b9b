#!/usr/bin/env bash
# Native measurements of the .mev reader and writer: save and load speed and the
# memory of a load, then a bounded libFuzzer run of the reader. Needs clang++,
# libclang-rt-14-dev (libFuzzer) and cmake; the test command does not run this.
#
#   bench/run_native_bench.sh [FUZZ_SECONDS]      (default 60)
#
# BUILD_DIR (default build/bench) and ROUNDS (default 9) may be set. The figures go
# to $BUILD_DIR/native-figures.tsv.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build/bench}
fuzz_seconds=${1:-60}
rounds=${ROUNDS:-9}
figures=$build/native-figures.tsv

cmake -S "$repo" -B "$build" --log-level=WARNING -DPELAGON_BENCH=ON \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target file_bench mev_fuzzer -j2 >/dev/null

work=$build/file-bench-work
mkdir -p "$work"
echo "== File speed and memory ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
"$build/bench/file_bench" --workdir "$work" --out "$figures" --rounds "$rounds"

# The same loads seen from outside by /usr/bin/time: whole processes, so the
# difference between the big file and a 4-byte one is the load's own peak.
max_rss_kib() {
  /usr/bin/time -v "$build/bench/file_bench" --measure-load "$1" "$work/warmup.mev" 2>&1 >/dev/null |
    sed -n 's/.*Maximum resident set size (kbytes): //p'
}
big_kib=$(max_rss_kib "$work/scripts.mev")
small_kib=$(max_rss_kib "$work/claim_scripts_alone.mev")
echo "  /usr/bin/time -v, maximum resident size: ${big_kib} KiB loading the big file," \
  "${small_kib} KiB loading the 4-byte claim, difference $((big_kib - small_kib)) KiB"
printf 'time_v_max_rss_big_kib\t%s\ntime_v_max_rss_claim_kib\t%s\n' "$big_kib" "$small_kib" >>"$figures"

# libFuzzer writes what it finds into its first corpus folder, so it gets a copy.
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
rm -rf "$corpus"
cp -r "$repo/bench/corpus" "$corpus"
mkdir -p "$artifacts"
seeds=$(ls "$corpus" | wc -l)
echo
echo "== Fuzzing the .mev reader for ${fuzz_seconds} s (ASan + UBSan, seeds: ${seeds} files)"
log=$build/fuzz.log
if ! "$build/bench/mev_fuzzer" -max_total_time="$fuzz_seconds" -max_len=12000 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" 2>"$log"; then
  tail -n 40 "$log"
  echo "The fuzzer found a failing input; it is in $artifacts" >&2
  exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
added=$(sed -n 's/^stat::new_units_added: *//p' "$log")
peak_mb=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -n 's/.*cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/\1 \2 \3/p')
read -r edges features corpus_size <<<"${coverage:-? ? ?}"
echo "  inputs run: $runs ($per_second per second), failures: 0"
echo "  coverage: $edges edges, $features features; new inputs found: $added; corpus at the end: $corpus_size inputs"
echo "  fuzzer peak memory: $peak_mb MB (sanitizer shadow and quarantine included)"
printf '%s\t%s\n' fuzz_seconds "$fuzz_seconds" fuzz_runs "$runs" fuzz_runs_per_second "$per_second" \
  fuzz_failures 0 fuzz_edges "$edges" fuzz_features "$features" fuzz_seeds "$seeds" \
  fuzz_units_added "$added" fuzz_corpus_kept "$corpus_size" >>"$figures"
echo
echo "Figures: $figures"
