#!/usr/bin/env bash
# Counts the heap allocations of whole runs with valgrind: a list of 10 small track files
# against one of 1,000, and one small file against one of 99,998 data records. The tool
# sizes its tables once for the run, so every run should make the same number.
#
# usage: bench/heap.sh [BUILD_FOLDER]     (default: build)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kestro-heap.XXXXXX")
trap 'rm -rf "$work"' EXIT

# heap_usage NAME large | NAME small COUNT
heap_usage() {
  local folder=$work/$1
  mkdir "$folder"
  "$build/make_bench_inputs" "$2" "$folder" ${3:+"$3"}
  (cd "$folder" && valgrind "$build/travenlocke_new" 2>&1 >/dev/null |
    sed -n 's/.*total heap usage: //p')
}

printf '%-34s %s\n' "list" "total heap usage"
printf '%-34s %s\n' "10 small files" "$(heap_usage ten small 10)"
printf '%-34s %s\n' "1,000 small files" "$(heap_usage thousand small 1000)"
printf '%-34s %s\n' "1 small file" "$(heap_usage one small 1)"
printf '%-34s %s\n' "1 file of 99,998 data records" "$(heap_usage large large)"
