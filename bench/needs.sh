#!/usr/bin/env bash
# What the benchmarks need (bench/run.sh, bench/paired.sh), installed from
# Debian's packages when missing: the tools that build and time the program,
# the real text (the Bible and fortunes in five languages) and the word lists
# gencorpus draws from.
set -euo pipefail
need=()
command -v hyperfine >/dev/null 2>&1 || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null 2>&1 || need+=(python3)
[ -f /usr/share/dict/american-english-huge ] || need+=(wamerican-huge)
[ -f /usr/share/dict/ngerman ] || need+=(wngerman)
command -v bible >/dev/null 2>&1 || need+=(bible-kjv)
fortunes=/usr/share/games/fortunes
for lang in "" de es it ru; do
  [ -d "$fortunes/$lang" ] || need+=("fortunes${lang:+-$lang}")
done
for tool in cmake ninja g++; do
  command -v "$tool" >/dev/null 2>&1 || need+=("$tool")
done
[ -f /usr/lib/x86_64-linux-gnu/cmake/benchmark/benchmarkConfig.cmake ] ||
  [ -f /usr/lib/cmake/benchmark/benchmarkConfig.cmake ] || need+=(libbenchmark-dev)
if [ ${#need[@]} -gt 0 ]; then
  need=("${need[@]/#ninja/ninja-build}")
  echo "installing: ${need[*]}" >&2
  if [ "$(id -u)" != 0 ]; then
    echo "run as root, or install these Debian packages first" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${need[@]}" >/dev/null
fi

