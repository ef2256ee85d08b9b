#!/usr/bin/env bash
# Native measurements: save and load speed of the .mev reader and writer and the memory of a
# load, mevtool's text forms against plain stdio and its command's memory, the replay loop's own
# timing floor, then every fuzz target of bench/native/fuzz-targets.tsv.
# Needs clang++, libclang-rt-14-dev (libFuzzer), cmake and python3; the test command does not
# run this.
#
#   bench/run_native_bench.sh [FUZZ_SECONDS]      all of it, each fuzz target for a time
#                                                 (default 60 s)
#   bench/run_native_bench.sh --long              only the long part: each fuzz target for
#                                                 FUZZ_RUNS executions (default 10,000,000)
#   bench/run_native_bench.sh --capture [OPTIONS]  only recording on X11: mevtool record next
#                                                 to cnee (bench/x11/capture_bench.py, whose
#                                                 OPTIONS it passes on), into
#                                                 bench/runs/capture/capture-<UTC date-time>.json
#   bench/run_native_bench.sh --x11-replay [OPTIONS]  only replay on X11 without Wine: mevtool
#                                                 play next to xdotool into a plain X client
#                                                 (bench/x11/replay_bench.py), into
#                                                 bench/runs/x11-replay/x11-replay-<UTC date-time>.json
#
# FUZZ_ONLY="target ..." runs only those fuzz targets of the list. BUILD_DIR (default
# build/bench), ROUNDS (file speed, default 9), TEXT_ROUNDS (text forms, default 5) and
# FLOOR_SECONDS (length of the replay-floor script, default 60, as the Wine fidelity script)
# may be set. The figures go
# to $BUILD_DIR/native-figures.tsv and, as the raw file of the run, to
# bench/runs/native-<UTC date and time>[-long].tsv.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build/bench}
# The X11 measurements need only mevtool and their own helper.
build_for_x11() {
  cmake -S "$repo" -B "$build" --log-level=WARNING -DPELAGON_BENCH=ON \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$build" --target mevtool "$1" -j2 >/dev/null
}
if [ "${1:-}" = "--capture" ]; then
  shift
  build_for_x11 xtest_send
  exec python3 "$repo/bench/x11/capture_bench.py" --mevtool "$build/mevtool/mevtool" \
    --sender "$build/tests/native/xtest_send" "$@"
fi
if [ "${1:-}" = "--x11-replay" ]; then
  shift
  build_for_x11 motion_stamp
  exec python3 "$repo/bench/x11/replay_bench.py" --mevtool "$build/mevtool/mevtool" \
    --stamp "$build/bench/motion_stamp" "$@"
fi
long=no
if [ "${1:-}" = "--long" ]; then
  long=yes
  shift
fi
fuzz_seconds=${1:-60}
fuzz_runs=${FUZZ_RUNS:-10000000}
rounds=${ROUNDS:-9}
floor_seconds=${FLOOR_SECONDS:-60}
figures=$build/native-figures.tsv
started=$(date -u +%s)
stamp=$(date -u -d "@$started" '+%Y-%m-%d-%H%M')
commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
raw=$repo/bench/runs/native-$stamp$([ "$long" = yes ] && echo -long || true).tsv

# One fuzz target a line: CMake target, seed folder, largest input. Adding a target is a line
# there and its add_executable in bench/native/CMakeLists.txt.
chosen() { [ -z "${FUZZ_ONLY:-}" ] || [[ " $FUZZ_ONLY " == *" $1 "* ]]; }
fuzz_targets=()
while IFS=$'\t' read -r target _ _; do
  case $target in '' | '#'*) continue ;; esac
  chosen "$target" && fuzz_targets+=("$target")
done <"$repo/bench/native/fuzz-targets.tsv"

cmake -S "$repo" -B "$build" --log-level=WARNING -DPELAGON_BENCH=ON \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# The long mode needs only the fuzz targets.
build_targets=("${fuzz_targets[@]}")
[ "$long" = yes ] || build_targets+=(file_bench replay_floor text_bench mevtool)
cmake --build "$build" --target "${build_targets[@]}" -j2 >/dev/null

seconds_since() { echo $(($(date -u +%s) - $1)); }

printf 'figure\tvalue\n' >"$figures"
if [ "$long" = no ]; then
work=$build/file-bench-work
mkdir -p "$work"
part=$(date -u +%s)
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
printf 'time_v_max_rss_big_kib\t%s\ntime_v_max_rss_claim_kib\t%s\nfile_part_seconds\t%s\n' \
  "$big_kib" "$small_kib" "$(seconds_since "$part")" >>"$figures"

# mevtool's text forms against plain stdio, and the memory of the real command.
echo
echo "== Text, CSV and JSON forms (load average $(cut -d' ' -f1-3 /proc/loadavg))"
part=$(date -u +%s)
"$build/bench/text_bench" --workdir "$work" --mevtool "$build/mevtool/mevtool" --out "$figures" \
  --rounds "${TEXT_ROUNDS:-5}"
printf 'forms_part_seconds\t%s\n' "$(seconds_since "$part")" >>"$figures"

# The replay loop over the Wine benchmark's fidelity script, written by its own code. Run
# first-in-first-out where allowed, so the other work of a shared machine does not stand in
# for the loop; it sleeps nearly all the time, so it takes little from anyone.
echo
echo "== Replay loop floor (load average $(cut -d' ' -f1-3 /proc/loadavg))"
part=$(date -u +%s)
script_facts=$(python3 "$repo/bench/wine/write_fidelity_script.py" --duration "$floor_seconds" -o "$build/fidelity.mev")
echo "  script: $script_facts"
scheduling=(chrt --fifo 10)
scheduling_name="SCHED_FIFO priority 10"
if ! chrt --fifo 10 true 2>/dev/null; then
  scheduling=()
  scheduling_name="normal (SCHED_FIFO refused)"
fi
echo "  scheduling: $scheduling_name"
"${scheduling[@]}" "$build/bench/replay_floor" --script "$build/fidelity.mev" --out "$figures" \
  --pauses-us 1000,1250,100
printf 'floor_scheduling\t%s\nfloor_script_seconds_setting\t%s\nfloor_load_average_at_end\t%s\nfloor_part_seconds\t%s\n' \
  "$scheduling_name" "$floor_seconds" "$(cut -d' ' -f1-3 /proc/loadavg)" "$(seconds_since "$part")" >>"$figures"
fi

# libFuzzer writes what it finds into its first corpus folder, so each target gets a copy.
failed_targets=()
while IFS=$'\t' read -r target seeds_dir max_len; do
  case $target in '' | '#'*) continue ;; esac
  chosen "$target" || continue
  corpus=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts/$target
  rm -rf "$corpus"
  mkdir -p "$(dirname "$corpus")" "$artifacts"
  cp -r "$repo/$seeds_dir" "$corpus"
  seeds=$(ls "$corpus" | wc -l)
  if [ "$long" = yes ]; then
    bound=(-runs="$fuzz_runs")
    what="for $fuzz_runs executions"
  else
    bound=(-max_total_time="$fuzz_seconds")
    what="for $fuzz_seconds s"
  fi
  echo
  echo "== Fuzzing $target $what (ASan + UBSan, seeds: $seeds files from $seeds_dir," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg))"
  log=$build/fuzz-$target.log
  part=$(date -u +%s)
  failures=0
  if ! "$build/bench/$target" "${bound[@]}" -max_len="$max_len" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" 2>"$log"; then
    tail -n 40 "$log"
    echo "$target found a failing input; it is in $artifacts" >&2
    failures=1
    failed_targets+=("$target")
  fi
  took=$(seconds_since "$part")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  added=$(sed -n 's/^stat::new_units_added: *//p' "$log")
  peak_mb=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
  coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -n 's/.*cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/\1 \2 \3/p')
  read -r edges features corpus_size <<<"${coverage:-? ? ?}"
  echo "  inputs run: ${runs:-?} in $took s (${per_second:-?} per second), failures: $failures"
  echo "  coverage: $edges edges, $features features; new inputs found: ${added:-?}; corpus at the end: $corpus_size inputs"
  echo "  fuzzer peak memory: ${peak_mb:-?} MB (sanitizer shadow and quarantine included)"
  p=fuzz_${target}
  printf '%s\t%s\n' "${p}_mode" "$([ "$long" = yes ] && echo runs || echo seconds)" \
    "${p}_bound" "$([ "$long" = yes ] && echo "$fuzz_runs" || echo "$fuzz_seconds")" \
    "${p}_runs" "${runs:-?}" "${p}_seconds" "$took" "${p}_runs_per_second" "${per_second:-?}" \
    "${p}_failures" "$failures" "${p}_edges" "$edges" "${p}_features" "$features" \
    "${p}_seeds" "$seeds" "${p}_units_added" "${added:-?}" "${p}_corpus_kept" "$corpus_size" \
    "${p}_peak_rss_mb" "${peak_mb:-?}" >>"$figures"
done <"$repo/bench/native/fuzz-targets.tsv"

# The run's own facts, so the raw file says when, where and how long.
{
  printf 'run_started_utc\t%s\n' "$(date -u -d "@$started" '+%Y-%m-%d %H:%M:%S')"
  printf 'run_seconds\t%s\n' "$(seconds_since "$started")"
  printf 'run_mode\t%s\n' "$([ "$long" = yes ] && echo long || echo normal)"
  printf 'machine\t%s cores, %s\n' "$(nproc)" "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  printf 'compiler\t%s\n' "$(clang++ --version | head -n 1)"
  printf 'load_average_at_end\t%s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'commit_at_start\t%s\n' "$commit"
} >>"$figures"
mkdir -p "$(dirname "$raw")"
cp "$figures" "$raw"
echo
echo "Figures: $figures, kept as $raw"
if [ ${#failed_targets[@]} -gt 0 ]; then
  echo "Failing inputs found by: ${failed_targets[*]}" >&2
  exit 1
fi
