#!/usr/bin/env bash
# Times the built tool against the floor program (floor.cpp), side by side in one run: on a
# list naming one track file of 99,998 data records, and on a list of 2,000 small track
# files. Each repetition runs both, in turns, on the same inputs; the figures are the
# medians of the wall times. Also gives the peak resident memory of both on the large file.
# With COMPARE=check it times a check (travenlocke_new --check) against a run instead, on the
# same inputs and in the same way. With COMPARE=directed it times a directed run
# (travenlocke_new --directed) against a run, on the same inputs with every piece running the
# way its chain goes (make_bench_inputs ... forward), where both write the same files.
#
# usage: bench/e2e.sh [BUILD_FOLDER]     (default: build; a Release build)
#   REPS=N         repetitions (default 9)
#   SMALL_FILES=N  entries of the small list (default 2000)
#   COMPARE=check  a check against a run, instead of the tool against the floor
#   COMPARE=directed  a directed run against a run, on the forward inputs
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
reps=${REPS:-9}
small_files=${SMALL_FILES:-2000}
compare=${COMPARE:-floor}
tool=$build/travenlocke_new
floor=$build/floor
for program in "$tool" "$floor" "$build/make_bench_inputs"; do
  [[ -x $program ]] || { echo "missing $program: build the benchmarks first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestro-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/large" "$work/small"
directions=()
[[ $compare == directed ]] && directions=(forward)
"$build/make_bench_inputs" large "$work/large" "${directions[@]}"
"$build/make_bench_inputs" small "$work/small" "$small_files" "${directions[@]}"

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

# Two commands in turns, the one that goes first changing each repetition. The commands are
# "tool" and "floor" or, with COMPARE=check, "check" and "run", with COMPARE=directed
# "directed" and "run".
first_command() {
  case $compare in
    check) echo "$tool" --check ;;
    directed) echo "$tool" --directed ;;
    *) echo "$tool" ;;
  esac
}
second_command() {
  local folder=$1
  case $compare in
    check | directed) echo "$tool" ;;
    *) echo "$floor" "$folder.plan" ;;
  esac
}

time_side_by_side() {
  local folder=$1 label=$2 r a_times=() b_times=() a_median b_median a b
  read -r -a a <<<"$(first_command)"
  read -r -a b <<<"$(second_command "$folder")"
  for ((r = 1; r <= reps; r++)); do
    if ((r % 2)); then
      a_times+=("$(run_time "$folder" "${a[@]}")")
      b_times+=("$(run_time "$folder" "${b[@]}")")
    else
      b_times+=("$(run_time "$folder" "${b[@]}")")
      a_times+=("$(run_time "$folder" "${a[@]}")")
    fi
  done
  a_median=$(printf '%s\n' "${a_times[@]}" | median)
  b_median=$(printf '%s\n' "${b_times[@]}" | median)
  awk -v label="$label" -v a="$a_median" -v b="$b_median" \
    'BEGIN { printf "%-28s %10.1f ms %10.1f ms %8.3f\n", label, a / 1000, b / 1000, a / b }'
  echo "  $label, $first_name (us): ${a_times[*]}" >>"$work/samples"
  echo "  $label, $second_name (us): ${b_times[*]}" >>"$work/samples"
}

peak_rss_kb() {
  local folder=$1
  shift
  (cd "$folder" && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
}

# Checks that a directed run writes the very files a run writes: on the forward inputs it must.
check_directed() {
  local folder=$1 run_sum directed_sum
  (cd "$folder" && "$tool" >/dev/null)
  run_sum=$(cd "$folder" && xargs cat <"$work/outputs" | md5sum)
  (cd "$folder" && "$tool" --directed >/dev/null)
  directed_sum=$(cd "$folder" && xargs cat <"$work/outputs" | md5sum)
  if [[ $run_sum != "$directed_sum" ]]; then
    echo "a directed run wrote other files than a run in $folder" >&2
    exit 1
  fi
}

for folder in "$work/large" "$work/small"; do
  check_floor "$folder"
  if [[ $compare == directed ]]; then
    check_directed "$folder"
  fi
done
: >"$work/samples"
if [[ $compare == check ]]; then
  first_name=check second_name=run
elif [[ $compare == directed ]]; then
  first_name=directed second_name=run
else
  first_name=tool second_name=floor
fi

echo "$reps repetitions, medians of the wall time"
printf '%-28s %13s %13s %8s\n' "inputs" "$first_name" "$second_name" "ratio"
time_side_by_side "$work/large" "1 file, 99,998 records"
time_side_by_side "$work/small" "$small_files small files"
echo "samples:"
cat "$work/samples"
if [[ $compare == check || $compare == directed ]]; then
  read -r -a first <<<"$(first_command)"
  echo "peak resident memory on the 99,998-record file:" \
    "$first_name $(peak_rss_kb "$work/large" "${first[@]}") KiB," \
    "run $(peak_rss_kb "$work/large" "$tool") KiB"
else
  echo "peak resident memory on the 99,998-record file:" \
    "tool $(peak_rss_kb "$work/large" "$tool") KiB," \
    "floor $(peak_rss_kb "$work/large" "$floor" "$work/large.plan") KiB"
fi
