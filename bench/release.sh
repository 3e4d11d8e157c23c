#!/usr/bin/env bash
# BENCHMARKS.md's table and picture, measured anew in one command: runs
# bench/run.sh on the page's texts, keeps its figures as bench/speed.tsv,
# draws bench/speed.svg from them and puts the table in BENCHMARKS.md
# (bench/page.py), all naming the version and commit measured. Run it on
# the commit of a release, on a quiet machine, pinned to the cores it may
# use; then commit the three files.
#
#   taskset -c 13,14 bench/release.sh [CORPUS...]
#
# The corpora are bench/run.sh's (default: the Bible, real books of 100 MB,
# 400 MB and 1 GB, generated text of 100 MiB and 1 GiB: about twelve minutes
# on two cores). BENCH_DIR and the others as for bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
corpora=("$@")
[ ${#corpora[@]} -gt 0 ] ||
  corpora=(bible real-100000000 real-400000000 real-1000000000 104857600 1073741824)
work=${BENCH_DIR:-$PWD/build/bench-run}

BENCH_DIR=$work bench/run.sh "${corpora[@]}"
cp "$work/results.tsv" bench/speed.tsv
python3 bench/plot.py bench/speed.tsv bench/speed.svg
echo
python3 bench/page.py bench/speed.tsv BENCHMARKS.md
echo
echo "bench/speed.tsv, bench/speed.svg and BENCHMARKS.md's table are new: commit them."
