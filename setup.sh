#!/usr/bin/env bash
# Set-up, step 1: installs what is missing to build the tool and read its manual, builds it into
# build/ and runs it on the bundled example in a scratch copy (build/example-run), checking every
# file it writes against the committed ones. Run it as yourself: it calls sudo itself where it
# must install. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")"

scripts/check-build-folder build ./setup.sh
# man-db (with groff) for the manual page that the last lines below point at.
scripts/install-packages --again ./setup.sh cmake g++ make man-db
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target travenlocke_new

echo "== the tool on the example folder"
run=build/example-run
rm -rf "$run"
mkdir -p "$run"
for file in examples/*; do
  case "$file" in *_conn.trk) ;; *) cp "$file" "$run/" ;; esac
done
build/travenlocke_new -C "$run"
for file in examples/*_conn.trk; do
  cmp "$file" "$run/$(basename "$file")"
done
echo "== done: build/travenlocke_new built; the example run in $run matches examples/"

# Whether ~/.local/bin is on the PATH now, and whether a login puts it there.
case ":$PATH:" in
  *":$HOME/.local/bin:"*) path_note="~/.local/bin is on your PATH: they work now" ;;
  *)
    if grep -qs '\.local/bin' "$HOME/.profile"; then
      path_note="your ~/.profile puts ~/.local/bin on your PATH from your next login; in this
    shell, until then: export PATH=\"\$HOME/.local/bin:\$PATH\""
    else
      path_note="~/.local/bin is not on your PATH, and your ~/.profile does not put it there:
    export PATH=\"\$HOME/.local/bin:\$PATH\"   (in this shell; in ~/.profile for good)"
    fi
    ;;
esac
cat <<EOT

Next:
  - Check, then run, a folder of track files: the one that holds trklist.txt, such as the
    example's copy (a check changes nothing; the run writes the joined files again):
      $PWD/build/travenlocke_new -C $PWD/$run --check
      $PWD/build/travenlocke_new -C $PWD/$run
  - Install it and its manual into ~/.local, so that travenlocke_new and man travenlocke_new
    work in any folder with ~/.local/bin on your PATH:
      cmake --install build --prefix ~/.local
    ($path_note)
  - Read the manual:
      man ./build/travenlocke_new.1
  - Run every test:
      ./test.sh
EOT
