#!/usr/bin/env bash
# Times the built tool against the floor program (floor.cpp), side by side in one run: on a
# list naming one track file of 99,998 data records, and on a list of 2,000 small track
# files. Each repetition runs both, in turns, on the same inputs; the figures are the
# medians of the wall times. Also gives the peak resident memory of both on the large file.
#
# usage: bench/e2e.sh [BUILD_FOLDER]     (default: build; a Release build)
#   REPS=N         repetitions (default 9)
#   SMALL_FILES=N  entries of the small list (default 2000)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
reps=${REPS:-9}
small_files=${SMALL_FILES:-2000}
tool=$build/travenlocke_new
floor=$build/floor
for program in "$tool" "$floor" "$build/make_bench_inputs"; do
  [[ -x $program ]] || { echo "missing $program: build the benchmarks first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestro-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/large" "$work/small"
"$build/make_bench_inputs" large "$work/large"
"$build/make_bench_inputs" small "$work/small" "$small_files"

# The shape of the tool's output files, in list order: "CHAINS POINTS" per entry, counted
# from the title records (84 bytes before the LF) and point records (121 bytes).
write_plan() {
  local folder=$1
  (cd "$folder" && "$tool" >/dev/null)
  (cd "$folder" && tr -d '\r' <trklist.txt | sed 's/\..*//; s/$/_conn.trk/' >"$work/outputs")
  (cd "$folder" && xargs awk '
      FNR == 1 { order[++n] = FILENAME }
      length($0) == 84 && /^H  / { chains[FILENAME]++ }
      length($0) == 121 { points[FILENAME]++ }
      END { for (i = 1; i <= n; i++) print chains[order[i]] + 0, points[order[i]] + 0 }' \
    <"$work/outputs") >"$folder.plan"
}

output_bytes() {
  (cd "$1" && xargs cat <"$work/outputs" | wc -c)
}

# Runs the floor once and checks that it wrote as many bytes as the tool.
check_floor() {
  local folder=$1 tool_bytes floor_bytes
  write_plan "$folder"
  tool_bytes=$(output_bytes "$folder")
  (cd "$folder" && "$floor" "$folder.plan" >/dev/null)
  floor_bytes=$(output_bytes "$folder")
  if [[ $tool_bytes != "$floor_bytes" ]]; then
    echo "floor wrote $floor_bytes bytes, the tool $tool_bytes, in $folder" >&2
    exit 1
  fi
}

# Wall time of one run in microseconds, the process start included.
run_time() {
  local folder=$1 start end
  shift
  cd "$folder"
  start=${EPOCHREALTIME//[.,]/}
  "$@" >/dev/null
  end=${EPOCHREALTIME//[.,]/}
  cd - >/dev/null
  echo $((end - start))
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Both programs in turns, the one that goes first changing each repetition.
time_side_by_side() {
  local folder=$1 label=$2 r tool_times=() floor_times=() tool_median floor_median
  for ((r = 1; r <= reps; r++)); do
    if ((r % 2)); then
      tool_times+=("$(run_time "$folder" "$tool")")
      floor_times+=("$(run_time "$folder" "$floor" "$folder.plan")")
    else
      floor_times+=("$(run_time "$folder" "$floor" "$folder.plan")")
      tool_times+=("$(run_time "$folder" "$tool")")
    fi
  done
  tool_median=$(printf '%s\n' "${tool_times[@]}" | median)
  floor_median=$(printf '%s\n' "${floor_times[@]}" | median)
  awk -v label="$label" -v tool="$tool_median" -v floor="$floor_median" \
    'BEGIN { printf "%-28s %10.1f ms %10.1f ms %8.3f\n", label, tool / 1000, floor / 1000, tool / floor }'
  echo "  tool  (us): ${tool_times[*]}" >>"$work/samples"
  echo "  floor (us): ${floor_times[*]}" >>"$work/samples"
}

peak_rss_kb() {
  local folder=$1
  shift
  (cd "$folder" && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
}

check_floor "$work/large"
check_floor "$work/small"
: >"$work/samples"

echo "$reps repetitions, medians of the wall time"
printf '%-28s %13s %13s %8s\n' "inputs" "tool" "floor" "ratio"
time_side_by_side "$work/large" "1 file, 99,998 records"
time_side_by_side "$work/small" "$small_files small files"
echo "samples:"
cat "$work/samples"
echo "peak resident memory on the 99,998-record file:" \
  "tool $(peak_rss_kb "$work/large" "$tool") KiB," \
  "floor $(peak_rss_kb "$work/large" "$floor" "$work/large.plan") KiB"
