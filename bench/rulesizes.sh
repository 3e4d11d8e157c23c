#!/usr/bin/env bash
# The word rules at other sizes: for each pair of a shortest word and a
# longest token, a debug build of the rules' tests alone
# (ORVANTIL_RULETESTSONLY) with those sizes, and its tests run. A size out of
# its range (trelk.h) must fail to build, with the reason.
#
#   bench/rulesizes.sh [MIN-LONGEST ...]   default: a spread over the range,
#                                          its edges among them
#
# Environment: SIZES_DIR   work folder (default build/sizes)
#              SIZES_JOBS  ctest's jobs (default 3)
# Prints a line a pair: built or refused, and the tests' result.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${SIZES_DIR:-$root/build/sizes}
jobs=${SIZES_JOBS:-3}
pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
  pairs=(2-2 2-3 2-16 2-63 3-3 3-32 3-64 3-4096 4-4 4-31 4-32 4-33 4-64 4-65 5-40 6-100
         7-7 8-8 8-63 15-15 16-16 16-17 16-64 16-1048576 17-17 17-200 31-64 63-64 64-64
         65-65 65-300 200-4096 4-16777216 2-16777216 1-8 3-2 4-1073741825)
fi
mkdir -p "$work"
for pair in "${pairs[@]}"; do
  min=${pair%-*} longest=${pair#*-}
  dir=$work/$pair
  if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=ON -DORVANTIL_RULETESTSONLY=ON \
      -DORVANTIL_MINWORD="$min" -DORVANTIL_LONGESTTOKEN="$longest" >"$dir.log" 2>&1; then
    echo "$pair: configure failed ($dir.log)"
    continue
  fi
  if ! cmake --build "$dir" >>"$dir.log" 2>&1; then
    reason=$(grep -o 'static assertion failed: [^"]*' "$dir.log" | head -1)
    echo "$pair: refused: ${reason:-build failed ($dir.log)}"
    continue
  fi
  if out=$(ctest --test-dir "$dir" -j"$jobs" 2>&1); then
    echo "$pair: $(echo "$out" | grep -o '[0-9]*% tests passed.*')"
  else
    echo "$pair: FAILED: $(echo "$out" | grep -A20 'The following tests FAILED' | grep -o '[A-Za-z0-9]*\.[A-Za-z0-9]* ' | tr -d '\n')"
  fi
done
