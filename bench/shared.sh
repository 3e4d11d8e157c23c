#!/usr/bin/env bash
# Words that share long beginnings against their controls: each family of
# bench/genshared.cpp and a control of as many words of the same lengths in
# random letters, run in turn (family, control, family, ...) on the cores
# this script is given (taskset), and the medians of wall and CPU time (user
# and system) with the family's over the control's. The order's cost should
# follow the bytes of the distinct words, not how many of them the words
# share: it fails when a ratio is over BENCH_LIMIT.
#
#   taskset -c 8,9 bench/shared.sh [FAMILY...]
#       FAMILY: shared (60,000 words of 4,003 bytes sharing 4,000), alike
#       (lengths 17 to 64 alike but for their last three bytes), repeated
#       (one letter repeated 4 to 8,000 times), letters (each letter
#       repeated 4 to 1,500 times), begun (2 M words beginning with the same
#       two bytes); default all
#
# Environment: BENCH_DIR    work folder (default build/bench-shared)
#              BENCH_RUNS   runs of each (default 7)
#              BENCH_EXE    the program to time (default: the work tree's,
#                           built optimised here)
#              BENCH_LIMIT  the ratio that fails (default 1.15)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${BENCH_DIR:-$root/build/bench-shared}
runs=${BENCH_RUNS:-7}
limit=${BENCH_LIMIT:-1.15}
families=("$@")
[ ${#families[@]} -gt 0 ] || families=(shared alike repeated letters begun)

mkdir -p "$work"
cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DORVANTIL_BENCHMARKS=ON >/dev/null
cmake --build "$work/build" --target orvantil genshared >/dev/null
exe=${BENCH_EXE:-$work/build/orvantil}

arguments() {
  case $1 in
    shared) echo "shared 60000 4003 4000" ;;
    alike) echo "alike 17 64" ;;
    repeated) echo "repeated 1 8000" ;;
    letters) echo "repeated 26 1500" ;;
    begun) echo "begun 2000000" ;;
    *)
      echo "shared.sh: no family $1" >&2
      exit 2
      ;;
  esac
}

# One run of `exe` in folder `dir`; appends "SIDE wall-s cpu-s peak-KiB" to
# `out` (bench/timedrun.py).
runone() { python3 "$root/bench/timedrun.py" "$@"; }

echo "Shared beginnings: $exe on $(nproc) cores, $runs runs each; load before:" \
  "$(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| family | words | wall s, family / control | CPU s, family / control | wall ratio | CPU ratio |"
echo "|---|---:|---:|---:|---:|---:|"
failed=0
for family in "${families[@]}"; do
  read -r -a made <<<"$(arguments "$family")"
  for side in family control; do
    dir=$work/run-$family-$side
    mkdir -p "$dir"
    if [ ! -f "$dir/book.txt" ]; then
      control=()
      [ $side = control ] && control=(--control)
      "$work/build/bench/genshared" "${control[@]}" "${made[@]}" 1 "$dir/book.txt.part"
      mv "$dir/book.txt.part" "$dir/book.txt"
    fi
    printf 'book.txt\n\nc\nc\n' >"$dir/answers"
    : >"$dir/times"
    # Once unmeasured: the corpus in memory.
    runone "$side" "$exe" "$dir" /dev/null
  done
  for ((k = 0; k < runs; ++k)); do
    for side in family control; do
      runone "$side" "$exe" "$work/run-$family-$side" "$work/run-$family-$side/times"
    done
  done
  # The list must be the corpus's distinct words in byte order.
  words=$(LC_ALL=C sort -u "$work/run-$family-family/book.txt" | wc -l)
  if ! LC_ALL=C sort -u "$work/run-$family-family/book.txt" |
    cmp -s - <(tr -d '\r' <"$work/run-$family-family/wordlist.txt" |
      LC_ALL=C sort -u -m - <(head -1 "$work/run-$family-family/book.txt")); then
    echo "shared.sh: the list of $family is not its words in order" >&2
    failed=1
  fi
  python3 - "$family" "$words" "$limit" "$work/run-$family-family/times" \
    "$work/run-$family-control/times" <<'EOF' || failed=1
import statistics, sys

family, words, limit, paths = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4:]
med = []
for path in paths:
    with open(path) as f:
        rows = [tuple(map(float, line.split()[1:3])) for line in f]
    med.append([statistics.median(r[i] for r in rows) for i in range(2)])
ratio = [f / c for f, c in zip(med[0], med[1])]
print(f"| {family} | {words:,} | {med[0][0]:.3f} / {med[1][0]:.3f} | {med[0][1]:.3f} / {med[1][1]:.3f} "
      f"| {ratio[0]:.2f} | {ratio[1]:.2f} |")
sys.exit(1 if max(ratio) > limit else 0)
EOF
done
echo
if [ $failed = 1 ]; then
  echo "shared.sh: a family over $limit times its control, or a list wrong"
  exit 1
fi
echo "shared.sh: every family within $limit of its control"
