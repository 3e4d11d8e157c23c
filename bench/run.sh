#!/usr/bin/env bash
# The benchmark: ORVANTIL's whole run (the dialogue answered from a pipe)
# beside cat, LC_ALL=C wc -w, a plain single-threaded hash-set program
# (bench/plainset.cpp, the program's rules through accepttoken), the
# classic tr | tr | sort -u pipeline and a small Python script, on generated
# corpora, timed with hyperfine. Prints one table (median time, MB/s, peak
# memory, time as a multiple of ORVANTIL's, and ORVANTIL's CPU time as a
# fraction of the plain hash set's) and fails when ORVANTIL's wordlist.txt
# differs from the plain model's.
#
#   bench/run.sh [SIZE...]     corpus sizes in bytes; book-SIZE for a
#                              book-like text (gencorpus --book);
#                              vocab-SIZE for a vocabulary-heavy one
#                              (gencorpus --vocab, ~3 million distinct
#                              words from 1 GiB on);
#                              real-SIZE for real books repeated to SIZE
#                              bytes (the King James Bible and fortunes in
#                              five languages, from Debian packages);
#                              bible for the King James Bible alone;
#                              collide-COUNT for COUNT words crafted to share
#                              their hash slots under an unkeyed hash, and
#                              shaped-COUNT for as many random words of the
#                              same shape (gencollide);
#                              crowd-SIZE for SIZE bytes of 4,096 words of 16
#                              bytes alike but for bytes 7 and 15, and
#                              spread-SIZE for its control, alike but for
#                              bytes 4 and 12 (gencollide --vary)
#                              (default: 4000000 book-4000000 104857600
#                              1073741824)
#
# Environment: BENCH_DIR   work folder (default build/bench-run)
#              BENCH_SEED  corpus seed (default 1)
#              BENCH_RUNS  timed runs of ORVANTIL, cat, wc and the plain hash
#                          set (default 5)
#              BENCH_SLOWRUNS  timed runs of tr and Python (default 3, 1 from
#                          200 MB on: they take minutes there)
#
# Besides the table, it writes the figures to BENCH_DIR/results.tsv, one row
# a command and corpus, its first line naming the program's version and
# commit, the machine and the time; bench/plot.py draws them and
# bench/page.py makes BENCHMARKS.md's table of them (bench/release.sh does
# all three).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4000000 book-4000000 104857600 1073741824)
work=${BENCH_DIR:-$root/build/bench-run}
seed=${BENCH_SEED:-1}
runs=${BENCH_RUNS:-5}

bench/needs.sh

mkdir -p "$work"
cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DORVANTIL_BENCHMARKS=ON >/dev/null
cmake --build "$work/build" >/dev/null
exe=$work/build/orvantil

cores=$(nproc)
plural() { [ "$1" = 1 ] && echo "$1 $2" || echo "$1 $2s"; }
machine="$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(plural "$cores" core),"
machine+=" $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo) RAM,"
machine+=" Linux $(uname -r), $(g++ --version | head -1);"
# The program runs a thread a core that it may run on.
machine+=" ORVANTIL on $(plural "$cores" thread)"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
# What was measured: the version the build names and the commit it was made
# from, with a word when the work tree differs from it.
version=$(sed -n 's/^project(orvantil VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD -- 2>/dev/null || commit+=" with changes not committed"
program="ORVANTIL $version ($commit)"
load=$(cut -d' ' -f1-3 /proc/loadavg)

for corpusid in "${sizes[@]}"; do
  size=${corpusid#*-}
  kind=()
  case $corpusid in
    bible) size=0 ;;
    real-* | crowd-* | spread-*) ;;
    book-*) kind=(--book) ;;
    vocab-*) kind=(--vocab) ;;
    *) size=$corpusid ;;
  esac
  corpus=$work/corpus-$corpusid-$seed.txt
  case $corpusid in
    collide-* | shaped-*)
      count=${corpusid#*-}
      size=$((count * 9))
      if [ ! -f "$corpus" ]; then
        random=()
        [ "${corpusid%%-*}" = shaped ] && random=(--random)
        "$work/build/bench/gencollide" "${random[@]}" "$count" "$seed" "$corpus.part"
        mv "$corpus.part" "$corpus"
      fi
      ;;
    crowd-* | spread-*)
      if [ ! -f "$corpus" ]; then
        vary=(7 15)
        [ "${corpusid%%-*}" = spread ] && vary=(4 12)
        "$work/build/bench/gencollide" --vary "${vary[@]}" "$size" "$seed" "$corpus.part"
        mv "$corpus.part" "$corpus"
      fi
      ;;
    bible | real-*)
      if [ "$corpusid" = bible ]; then
        corpus=$work/bible.txt
        [ -f "$corpus" ] || bench/realbooks.sh "$corpus"
      else
        [ -f "$corpus" ] || bench/realbooks.sh "$corpus" "$size"
      fi
      size=$(stat -c %s "$corpus")
      ;;
  esac
  if [ ! -f "$corpus" ]; then
    echo "generating a corpus of $size bytes ${kind[*]}" >&2
    "$work/build/bench/gencorpus" "${kind[@]}" "$size" "$seed" "$corpus.part"
    mv "$corpus.part" "$corpus"
  fi
  dir=$work/run-$corpusid
  rm -rf "$dir"
  mkdir -p "$dir"
  ln -s "$corpus" "$dir/corpus.txt"
  printf 'corpus.txt\n\nc\nc\n' >"$dir/answers"
  slowruns=${BENCH_SLOWRUNS:-$([ "$size" -ge 200000000 ] && echo 1 || echo 3)}

  # Each command runs under /usr/bin/time -v, whose peak memory goes to a
  # file per command; hyperfine times the whole.
  timed() { echo "/usr/bin/time -v -a -o $dir/mem-$1.txt sh -c \"$2\""; }
  echo "timing on $corpusid bytes" >&2
  (
    cd "$dir"
    hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$dir/fast.json" \
      -n ORVANTIL "$(timed orvantil "$exe < answers > /dev/null")" \
      -n cat "$(timed cat 'cat corpus.txt > /dev/null')" \
      -n "LC_ALL=C wc -w" "$(timed wc 'LC_ALL=C wc -w corpus.txt > /dev/null')" \
      -n "plain hash set" "$(timed plainset "$work/build/bench/plainset corpus.txt > /dev/null")" >&2
    hyperfine -N --style basic --runs "$slowruns" --export-json "$dir/slow.json" \
      -n "tr | tr | sort -u" \
      "$(timed tr "tr -cs 'A-Za-z' '\\\\n' < corpus.txt | tr 'A-Z' 'a-z' | sort -u > /dev/null")" \
      -n "Python set" "$(timed python "python3 $root/bench/wordlist.py corpus.txt > /dev/null")" >&2
  )
  # The list must be what the rules make of the corpus.
  echo "checking wordlist.txt against the plain model" >&2
  "$work/build/bench/refcheck" "$corpus" "$dir/wordlist.txt" >"$dir/refcheck.txt"
done

python3 - "$work" "$started" "$machine" "$load" "$program" "${sizes[@]}" <<'EOF'
import json, os, re, sys

work, started, machine, load, program = sys.argv[1:6]
sizes = sys.argv[6:]
memfile = {"ORVANTIL": "orvantil", "cat": "cat", "LC_ALL=C wc -w": "wc",
           "plain hash set": "plainset", "tr | tr | sort -u": "tr", "Python set": "python"}


def cputimes(path, runs):
    """User plus system seconds of each timed run in a /usr/bin/time -v file
    (the warmup, written first, left out)."""
    with open(path) as f:
        text = f.read()
    user = [float(t) for t in re.findall(r"User time \(seconds\): ([\d.]+)", text)]
    system = [float(t) for t in re.findall(r"System time \(seconds\): ([\d.]+)", text)]
    return [u + s for u, s in zip(user, system)][-runs:]


def median(values):
    values = sorted(values)
    mid = len(values) // 2
    return values[mid] if len(values) % 2 else (values[mid - 1] + values[mid]) / 2

print(f"{program}, run {started} on {machine}; load average before: {load}.\n")
data = open(os.path.join(work, "results.tsv"), "w")
data.write(f"# {program}, run {started} on {machine}; load average before: {load}.\n")
data.write("corpus\tbytes\tcommand\tmedian_s\tpeak_mib\truns\taccepted\tdistinct\n")
print("| corpus | command | median s | MB/s | peak MiB | time / ORVANTIL's | runs |")
print("|---|---|---:|---:|---:|---:|---:|")
for corpusid in sizes:
    size = corpusid.split("-", 1)[1] if "-" in corpusid else corpusid
    kind = corpusid.split("-")[0]
    if kind in ("collide", "shaped"):
        size = str(int(corpusid.split("-")[1]) * 9)
    if corpusid == "bible":
        size = str(os.path.getsize(os.path.join(work, "bible.txt")))
    d = os.path.join(work, f"run-{corpusid}")
    results = []
    for name in ("fast.json", "slow.json"):
        with open(os.path.join(d, name)) as f:
            results += json.load(f)["results"]
    medians = {r["command"]: r["median"] for r in results}
    with open(os.path.join(d, "refcheck.txt")) as f:
        found, distinct = re.findall(r"\d+", f.read())
    if int(size) % 1073741824 == 0:
        label = f"{int(size) / 1073741824:g} GiB"
    elif int(size) % 1048576 == 0:
        label = f"{int(size) / 1048576:g} MiB"
    else:
        label = f"{int(size) / 1e6:g} MB"
    if corpusid == "bible":
        label = f"{int(size) / 1e6:.1f} MB, the King James Bible"
    elif corpusid.startswith("real-"):
        label += " of real books"
    elif corpusid.startswith("book-"):
        label += " book"
    elif kind == "vocab":
        label += ", vocabulary-heavy"
    elif kind == "collide":
        label += " crafted to collide"
    elif kind == "shaped":
        label += " random, same shape"
    elif kind == "crowd":
        label += " alike but for bytes 7 and 15"
    elif kind == "spread":
        label += " alike but for bytes 4 and 12"
    for r in results:
        name = r["command"]
        with open(os.path.join(d, f"mem-{memfile[name]}.txt")) as f:
            peak = max(int(k) for k in re.findall(r"Maximum resident set size \(kbytes\): (\d+)", f.read()))
        shown = name.replace("|", "\\|")
        print(f"| {label} | {shown} | {r['median']:.3f} | {int(size) / 1e6 / r['median']:.0f} "
              f"| {peak / 1024:.1f} | {r['median'] / medians['ORVANTIL']:.2f} | {len(r['times'])} |")
        data.write(f"{corpusid}\t{size}\t{name}\t{r['median']:.4f}\t{peak / 1024:.1f}"
                   f"\t{len(r['times'])}\t{found}\t{distinct}\n")
    print(f"|  | *{found} accepted words, {distinct} distinct; wordlist.txt equals the plain model's* |||||")
    # CPU is user plus system time, the median of the timed runs that
    # /usr/bin/time wrote. It counts in steps of 0.01 s, too coarse for a run
    # of less than 0.2 s; there hyperfine's means (to the microsecond, with
    # /usr/bin/time's and sh's own start in both) are used instead.
    byname = {r["command"]: r for r in results}
    pair = ("ORVANTIL", "plain hash set")
    cpu = {name: median(cputimes(os.path.join(d, f"mem-{memfile[name]}.txt"),
                                 len(byname[name]["times"]))) for name in pair}
    source, shown = "/usr/bin/time, medians", "2f"
    if cpu["ORVANTIL"] < 0.2:
        cpu = {name: byname[name]["user"] + byname[name]["system"] for name in pair}
        source, shown = "hyperfine, means", "3f"
    share = f"{cpu['ORVANTIL'] / cpu['plain hash set']:.2f}" if cpu["plain hash set"] > 0 else "n/a"
    print(f"|  | *ORVANTIL's CPU: {share} of the plain hash set's (user+system, {source} "
          f"{cpu['ORVANTIL']:.{shown}} s against {cpu['plain hash set']:.{shown}} s)* |||||")
EOF
