#!/usr/bin/env bash
# The paired benchmark: ORVANTIL built from a base commit (A) and from the
# work tree (B), both optimised, run in turn (A B A B ...) on each corpus; the
# medians of wall time, CPU time (user and system) and peak memory, and B's
# over A's. Both must make the same wordlist.txt.
#
# It fails when, on any corpus, B's median CPU time or peak memory is more
# than 1.15 times A's, or when B's CPU time is more than 1.02 times A's over
# all the corpora (the geometric mean of the ratios): a step in one
# direction on several corpora is a regression to find, not noise. The
# corpora that fail are measured once more, with pairs of their own, and
# that second set decides: one noisy set does not fail it. (With the same
# code on both sides the mean stays within 1 % here; two threads' counters
# in one cache line cost 3 to 5 %: bench/HISTORY.md.)
#
#   bench/paired.sh [BASE]   BASE: a commit; default the one bench/baseline
#                            names (the last round's, with its figures)
#
# Environment: BENCH_DIR      work folder (default build/bench-paired)
#              BENCH_PAIRS    pairs on each corpus (default 11)
#              BENCH_CORPORA  corpora (default: real-100000000 104857600):
#                             real-SIZE, real books repeated to SIZE bytes
#                             (bench/realbooks.sh); bible; SIZE, a generated
#                             corpus (gencorpus); book-SIZE, vocab-SIZE as in
#                             bench/run.sh
#              BENCH_LIMIT    the CPU or peak ratio that fails on one corpus
#                             (default 1.15)
#              BENCH_STEP     the mean CPU ratio that fails (default 1.02)
#              BENCH_NEWRULES 1 when B's rules make other lists than A's: the
#                             lists are compared and told, but not required
#                             equal
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
base=${1:-$(sed -n 's/^commit  *//p' bench/baseline)}
work=${BENCH_DIR:-$root/build/bench-paired}
pairs=${BENCH_PAIRS:-11}
read -r -a corpora <<<"${BENCH_CORPORA:-real-100000000 104857600}"
limit=${BENCH_LIMIT:-1.15}
step=${BENCH_STEP:-1.02}

bench/needs.sh
mkdir -p "$work"

sha=$(git rev-parse --verify "$base^{commit}") || {
  echo "paired: no commit $base in this clone" >&2
  exit 1
}
# A: the base commit as committed, built once and kept by its hash.
a=$work/base-$sha/build/orvantil
if [ ! -x "$a" ]; then
  echo "paired: building $base ($sha)" >&2
  rm -rf "$work/base-$sha"
  mkdir -p "$work/base-$sha/src"
  git archive "$sha" | tar -x -C "$work/base-$sha/src"
  cmake -S "$work/base-$sha/src" -B "$work/base-$sha/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$work/base-$sha/build" --target orvantil >/dev/null
fi
# B: the work tree as it stands, changes included.
echo "paired: building the work tree" >&2
cmake -S . -B "$work/tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DORVANTIL_BENCHMARKS=ON >/dev/null
cmake --build "$work/tree" --target orvantil gencorpus >/dev/null
b=$work/tree/orvantil

corpusfile() {
  local id=$1 size=${1#*-} file=$work/corpus-$1.txt kind=()
  case $id in
    bible) [ -f "$file" ] || bench/realbooks.sh "$file" ;;
    real-*) [ -f "$file" ] || bench/realbooks.sh "$file" "$size" ;;
    *)
      case $id in
        book-*) kind=(--book) ;;
        vocab-*) kind=(--vocab) ;;
        *) size=$id ;;
      esac
      if [ ! -f "$file" ]; then
        "$work/tree/bench/gencorpus" "${kind[@]}" "$size" 1 "$file.part"
        mv "$file.part" "$file"
      fi
      ;;
  esac
  echo "$file"
}

# One run of `exe` in folder `dir`, answered from `dir/answers`; appends
# "SIDE wall-s cpu-s peak-KiB" to `out` (bench/timedrun.py).
runone() { python3 "$root/bench/timedrun.py" "$@"; }

# Pairs on one corpus, into `out`; the lists of both checked equal.
measure() {
  local corpus=$1 out=$2
  : >"$out"
  # The name typed as a user types it: short and in the folder. (Where the
  # run's memory lies, and so which data shares a cache line, follows even
  # the length of that name.)
  for side in A B; do
    mkdir -p "$work/run-$side"
    ln -f "$corpus" "$work/run-$side/book.txt"
    printf 'book.txt\n\nc\nc\n' >"$work/run-$side/answers"
    rm -f "$work/run-$side/wordlist.txt"
  done
  # One run each first, unmeasured: the corpus in memory, and the lists.
  runone A "$a" "$work/run-A" /dev/null
  runone B "$b" "$work/run-B" /dev/null
  if ! cmp -s "$work/run-A/wordlist.txt" "$work/run-B/wordlist.txt"; then
    echo "paired: the lists differ on $corpus" >&2
    [ "${BENCH_NEWRULES:-0}" = 1 ] || return 1
  fi
  for ((k = 0; k < pairs; ++k)); do
    runone A "$a" "$work/run-A" "$out"
    runone B "$b" "$work/run-B" "$out"
  done
}

# The medians of each corpus's set, and B's over A's, as rows of the table;
# the last line names the corpora that fail.
verdict() {
  python3 - "$limit" "$step" "$@" <<'EOF'
import math, statistics, sys

limit, step, sets = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3:]
failing, cpu = [], {}
for path in sets:
    label = path.rsplit("/pairs-", 1)[1].removesuffix(".txt")
    runs = {"A": [], "B": []}
    with open(path) as f:
        for line in f:
            side, wall, cputime, peak = line.split()
            runs[side].append((float(wall), float(cputime), int(peak) / 1024))
    med = {s: [statistics.median(r[i] for r in runs[s]) for i in range(3)] for s in runs}
    ratio = [b / a if a else 1.0 for a, b in zip(med["A"], med["B"])]
    cpu[label.removesuffix("-again")] = ratio[1]
    over = [f"CPU over {limit}"] if ratio[1] > limit else []
    over += [f"peak over {limit}"] if ratio[2] > limit else []
    if over:
        failing.append(label.removesuffix("-again"))
    print(f"| {label} | {len(runs['A'])} | "
          + " | ".join(f"{a:.2f} / {b:.2f}" for a, b in zip(med["A"][:2], med["B"][:2]))
          + f" | {med['A'][2]:.0f} / {med['B'][2]:.0f} | "
          + " | ".join(f"{r:.3f}" for r in ratio) + f" | {', '.join(over)} |")
if len(cpu) > 1:
    mean = math.exp(sum(math.log(r) for r in cpu.values()) / len(cpu))
    print(f"|  | *CPU B/A over the corpora: {mean:.3f}"
          + (f", over {step}* |||||||" if mean > step else "* |||||||"))
    if mean > step:
        failing = list(cpu)
print("failing:", " ".join(dict.fromkeys(failing)))
EOF
}

echo "Paired: A = $base ($(git log -1 --format='%h %cs' "$sha")), B = the work tree" \
  "($(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ', changed')); $(nproc) cores," \
  "$(lscpu | sed -n 's/^Model name: *//p' | head -1); load before: $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| corpus | pairs | wall s, A / B | CPU s, A / B | peak MiB, A / B | wall B/A | CPU B/A | peak B/A | over |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---|"
# Measures the corpora named after `suffix` into pairs-ID`suffix`.txt, shows
# the rows and sets `failing`.
measureset() {
  local suffix=$1 sets=() id
  shift
  for id in "$@"; do
    measure "$(corpusfile "$id")" "$work/pairs-$id$suffix.txt"
    sets+=("$work/pairs-$id$suffix.txt")
  done
  verdict "${sets[@]}" >"$work/verdict.txt"
  grep -v '^failing:' "$work/verdict.txt"
  read -r -a failing <<<"$(sed -n 's/^failing: *//p' "$work/verdict.txt")"
}
measureset "" "${corpora[@]}"
# The corpora that failed, once more with pairs of their own: this second
# set decides.
if [ ${#failing[@]} -gt 0 ]; then measureset -again "${failing[@]}"; fi
echo
if [ ${#failing[@]} -gt 0 ]; then
  echo "paired: SLOWER than $base on ${failing[*]} (CPU or peak memory over $limit times" \
    "A's on a corpus, or CPU over $step times A's over the corpora, twice)"
  exit 1
fi
echo "paired: no slower than $base on ${corpora[*]}"
