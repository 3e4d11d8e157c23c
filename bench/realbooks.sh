#!/usr/bin/env bash
# Real text for the benchmarks: the King James Bible, then every fortune file
# in five languages (the offensive ones left out), repeated up to SIZE bytes.
#
#   bench/realbooks.sh OUT [SIZE]   without SIZE, OUT is the Bible alone
#
# Needs the Debian packages bible-kjv and fortunes, fortunes-de, -es, -it, -ru.
set -euo pipefail
out=$1
size=${2:-}
fortunes=/usr/share/games/fortunes
if [ -z "$size" ]; then
  bible -f 'gen1:1-rev22:21' >"$out.part"
else
  books=$(mktemp)
  trap 'rm -f "$books"' EXIT
  bible -f 'gen1:1-rev22:21' >"$books"
  find "$fortunes" -path "$fortunes/off" -prune -o -type f ! -name '*.dat' ! -name '*.u8' \
    -print | LC_ALL=C sort | xargs cat >>"$books"
  while cat "$books"; do :; done 2>/dev/null | head -c "$size" >"$out.part" || true
fi
mv "$out.part" "$out"
