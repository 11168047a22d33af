#!/usr/bin/env bash
# Set-up, step 1: installs what is missing to build the tool, builds it into build/ and runs it
# on the bundled example in a scratch copy (build/example-run), checking every file it writes
# against the committed ones. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-packages cmake g++ make
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target travenlocke_new

echo "== the tool on the example folder"
run=build/example-run
rm -rf "$run"
mkdir -p "$run"
for file in examples/*; do
  case "$file" in *_conn.trk) ;; *) cp "$file" "$run/" ;; esac
done
(cd "$run" && ../travenlocke_new)
for file in examples/*_conn.trk; do
  cmp "$file" "$run/$(basename "$file")"
done
echo "== done: build/travenlocke_new built; the example run in $run matches examples/"
cat <<EOF

Next:
  - Run it in a folder of track files, the one that holds trklist.txt; check first, as a
    check changes nothing:
      cd /folder/with/tracks && $PWD/build/travenlocke_new --check
      $PWD/build/travenlocke_new
  - Install it and its manual into ~/.local (with ~/.local/bin on your PATH, then
    travenlocke_new and man travenlocke_new work in any folder):
      cmake --install build --prefix ~/.local
  - Read the manual:
      man ./build/travenlocke_new.1
  - Run every test: ./test.sh
EOF
