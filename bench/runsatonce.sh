#!/usr/bin/env bash
# Runs at once in one folder, by the hundred: does every new wordlist.txt
# keep the owner, group and mode of the list it replaces? Each trial makes a
# fresh folder with a book and a wordlist.txt of mode 600 (owned by OWNER
# when given: root saving a user's list), starts RUNS copies of the program
# there at once, waits for them all, and counts the trials whose list ended
# with another owner, group or mode, or with a file left beside it. Not a
# timed test: a race is found by many tries, and the count is the result.
#
#   bench/runsatonce.sh [RUNS] [TRIALS] [OWNER]
#       RUNS    runs at once in each trial (default 3)
#       TRIALS  trials (default 200)
#       OWNER   user to own the list, root only (default: the runner)
#   ORVANTIL=path/to/orvantil (default build/release/orvantil, else
#   build/dev/orvantil)
#
# 0.2.0 changed 4 of 200 trials of 3 runs, and 6 of 6 trials of 500.
#   taskset -c 3,4 bench/runsatonce.sh 3 200
#   taskset -c 3,4 bench/runsatonce.sh 500 6
#   sudo taskset -c 3,4 bench/runsatonce.sh 2 200 nobody
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
trials=${2:-200}
owner=${3:-}
exe=${ORVANTIL:-}
if [ -z "$exe" ]; then
  for candidate in build/release/orvantil build/dev/orvantil; do
    [ -x "$candidate" ] && exe=$candidate && break
  done
fi
[ -x "${exe:-}" ] || { echo "no program: build it, or set ORVANTIL" >&2; exit 2; }
exe=$(realpath "$exe")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
printf 'book.txt\n\nc\nc\n' >"$scratch/answers"
umask 022
changed=0
for ((trial = 1; trial <= trials; trial++)); do
  folder=$scratch/$trial
  mkdir "$folder"
  printf 'Alpha beta gamma delta %s\n' "$trial" >"$folder/book.txt"
  printf 'earlier\nlist\n' >"$folder/wordlist.txt"
  chmod 600 "$folder/wordlist.txt"
  [ -n "$owner" ] && chown "$owner:" "$folder/wordlist.txt"
  before=$(stat -c '%U:%G %a' "$folder/wordlist.txt")
  pids=()
  for ((run = 0; run < runs; run++)); do
    (cd "$folder" && exec "$exe" <"$scratch/answers" >/dev/null) &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
  after=$(stat -c '%U:%G %a' "$folder/wordlist.txt")
  left=$(find "$folder" -mindepth 1 ! -name book.txt ! -name wordlist.txt | wc -l)
  if [ "$after" != "$before" ] || [ "$left" -ne 0 ] || [ "$failed" -ne 0 ]; then
    changed=$((changed + 1))
    echo "trial $trial: $before became $after; $left left beside it; $failed runs failed"
  fi
  rm -rf "$folder"
done
echo "$runs runs at once, $trials trials: $changed changed"
[ "$changed" -eq 0 ]
