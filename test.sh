#!/usr/bin/env bash
# Set-up, step 2: installs what the tests need, builds everything into build/ and runs every
# test: unit, end-to-end, the shared acceptance runs, the example, the manual page, the install,
# the many-folders recipes and the full-size list, then names every skipped test with its
# reason. Run it as yourself: it calls sudo itself where it must install. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")"

scripts/check-build-folder build ./test.sh
scripts/install-packages --again ./test.sh cmake g++ make libgtest-dev libbenchmark-dev \
  nlohmann-json3-dev groff-base man-db parallel
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
# CTest's summary names the skipped tests but not why they skipped: the list after it does, from
# CTest's JUnit report. The exit status stays CTest's.
junit="$PWD/build/Testing/junit.xml"
rm -f "$junit"
status=0
ctest --test-dir build --output-on-failure -j2 --output-junit "$junit" || status=$?
if [ -f "$junit" ]; then
  scripts/skipped-tests "$junit"
fi
exit "$status"
