#!/usr/bin/env bash
# How ORVANTIL's whole run grows with the cores: the program given the
# first n cores of the machine (taskset -c 0-(n-1)), so that it runs on n
# threads, for each n named; the median wall time, CPU time (user and
# system) and peak memory of BENCH_RUNS runs, the speed-up over the first
# count's wall, and the peak against 1.5 x the list's bytes + 4 MiB a thread
# + 16 MiB. Every run's wordlist.txt must equal the first's.
#
#   bench/cores.sh CORPUS [COUNT...]   CORPUS as bench/paired.sh names them
#                                      (SIZE, vocab-SIZE, real-SIZE, ...), or
#                                      wordsN-SIZE: gencorpus --compounds=N
#                                      (words1740000-1073741824 has 2.36 M
#                                      distinct words, words3860000-... 4.48 M);
#                                      COUNT: core counts (default 1 2 4 8
#                                      and every core)
#
# Environment: BENCH_DIR   work folder (default build/bench-cores)
#              BENCH_EXE   the program (default: the work tree, optimised)
#              BENCH_RUNS  timed runs at each count (default 5)
#              BENCH_FIRST the first core to give (default 0)
set -euo pipefail
cd "$(dirname "$0")/.."
corpusid=${1:?usage: bench/cores.sh CORPUS [COUNT...]}
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 2 4 8 "$(nproc --all)")
work=${BENCH_DIR:-$PWD/build/bench-cores}
runs=${BENCH_RUNS:-5}
firstcore=${BENCH_FIRST:-0}

bench/needs.sh
mkdir -p "$work"
cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DORVANTIL_BENCHMARKS=ON >/dev/null
cmake --build "$work/build" --target orvantil gencorpus >/dev/null
exe=${BENCH_EXE:-$work/build/orvantil}

corpus=$work/corpus-$corpusid.txt
if [ ! -f "$corpus" ]; then
  size=${corpusid#*-}
  kind=()
  case $corpusid in
    bible) bench/realbooks.sh "$corpus" ;;
    real-*) bench/realbooks.sh "$corpus" "$size" ;;
    book-*) kind=(--book) ;;
    vocab-*) kind=(--vocab) ;;
    words*-*)
      kind=(--compounds="${corpusid%%-*}")
      kind=("${kind[0]/=words/=}")
      ;;
    *) size=$corpusid ;;
  esac
  if [ ! -f "$corpus" ]; then
    "$work/build/bench/gencorpus" "${kind[@]}" "$size" 1 "$corpus.part"
    mv "$corpus.part" "$corpus"
  fi
fi

python3 - "$exe" "$corpus" "$work" "$runs" "$firstcore" "${counts[@]}" <<'PY'
import filecmp, os, statistics, subprocess, sys, time

exe, corpus, work, runs, firstcore = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
counts = [int(n) for n in sys.argv[6:]]
folder = os.path.join(work, "run")
os.makedirs(folder, exist_ok=True)
book = os.path.join(folder, "book.txt")
if os.path.lexists(book):
    os.remove(book)
os.symlink(corpus, book)
with open(os.path.join(folder, "answers"), "w") as f:
    f.write("book.txt\n\nc\nc\n")


def run(cores):
    with open(os.path.join(folder, "answers")) as answers:
        start = time.monotonic()
        child = subprocess.Popen(["taskset", "-c", cores, exe], cwd=folder, stdin=answers,
                                 stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"cores: the run on {cores} failed")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


print(f"{os.path.basename(corpus)}: {os.path.getsize(corpus)} bytes; {exe}; "
      f"load before: {' '.join(open('/proc/loadavg').read().split()[:3])}")
print()
print("| cores | wall s | speed-up | CPU s | peak MiB | limit MiB |")
print("|---:|---:|---:|---:|---:|---:|")
first = None
reference = os.path.join(work, "first-wordlist.txt")
for n in counts:
    cores = f"{firstcore}-{firstcore + n - 1}"
    run(cores)  # unmeasured: the corpus in memory
    listed = os.path.join(folder, "wordlist.txt")
    if first is None:
        os.replace(listed, reference)
        run(cores)
    elif not filecmp.cmp(listed, reference, shallow=False):
        sys.exit(f"cores: the list on {n} cores differs from the first's")
    results = [run(cores) for _ in range(runs)]
    wall, cpu, peak = (statistics.median(r[i] for r in results) for i in range(3))
    first = first or wall
    limit = 1.5 * os.path.getsize(reference) / 2**20 + 4 * n + 16
    print(f"| {n} | {wall:.3f} | {first / wall:.2f} | {cpu:.3f} | {peak:.1f} | {limit:.1f} |")
PY
