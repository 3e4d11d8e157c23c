// Micro-benchmarks of the word pipeline's stages, in bytes per second.
//
// They run on the corpus named by ORVANTIL_BENCH_CORPUS (make one with
// gencorpus), or else on 16 MiB of text made here from a seeded vocabulary.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bytesource.h"
#include "onetoken.h"
#include "runnablesets.h"
#include "savelist.h"
#include "streamsource.h"
#include "trelk.h"
#include "wordfiles.h"
#include "wordorder.h"
#include "wordset.h"
#include "wordstore.h"

namespace {

// Text with a Zipf-like mix of frequent and rare words, for when no corpus
// is given.
std::string maketext() {
  std::mt19937_64 rng(20261215);
  std::vector<std::string> vocabulary(400000);
  std::uniform_int_distribution<int> length(2, 14), letter('a', 'z');
  for (std::string& word : vocabulary) {
    const int n = length(rng);
    for (int k = 0; k < n; ++k) word += static_cast<char>(letter(rng));
  }
  std::uniform_real_distribution<double> unit(0, 1);
  const double logv = std::log(static_cast<double>(vocabulary.size()));
  std::string text;
  while (text.size() < (16u << 20)) {
    const auto rank = static_cast<std::size_t>(std::exp(unit(rng) * logv)) - 1;
    text += vocabulary[rank];
    text += unit(rng) < 0.1 ? ",\n" : " ";
  }
  return text;
}

const std::string& corpus() {
  static const std::string text = [] {
    const char* file = std::getenv("ORVANTIL_BENCH_CORPUS");
    if (file == nullptr) return maketext();
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return text;
}

// The accepted words of the corpus, duplicates included, one after the other.
struct acceptedwords {
  std::string bytes;
  std::vector<std::string_view> words;
};
const acceptedwords& accepted() {
  static const acceptedwords all = [] {
    acceptedwords a;
    std::istringstream in(corpus());
    streamsource source(in);
    tokenfilter filter;
    std::string word;
    std::vector<std::size_t> sizes;
    readtokens(source, fastestset(), [&](std::string_view token) {
      if (accepttoken(filter, token, word)) {
        a.bytes += word;
        sizes.push_back(word.size());
      }
    });
    std::size_t at = 0;
    for (std::size_t size : sizes) {
      a.words.emplace_back(a.bytes.data() + at, size);
      at += size;
    }
    return a;
  }();
  return all;
}

void BM_readtokens(benchmark::State& state) {
  const std::string& text = corpus();  // made or read before the timing
  for (auto _ : state) {
    std::istringstream in(text);
    streamsource source(in);
    benchmark::DoNotOptimize(readtokens(source, fastestset(), [](std::string_view token) {
      benchmark::DoNotOptimize(token.data());
    }));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_readtokens)->Unit(benchmark::kMillisecond);

// The whole reading stage: split, clean, accept and collect distinct words.
void BM_readwords(benchmark::State& state) {
  const std::string& text = corpus();  // made or read before the timing
  for (auto _ : state) {
    std::istringstream in(text);
    streamsource source(in);
    wordstore words;
    std::string err;
    benchmark::DoNotOptimize(readwords(source, words, &err));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_readwords)->Unit(benchmark::kMillisecond);

// The same with the scanner that classifies through the byte tables, the one
// builds without SSE2 use.
void BM_readwordsplain(benchmark::State& state) {
  const std::string& text = corpus();  // made or read before the timing
  for (auto _ : state) {
    std::istringstream in(text);
    streamsource source(in);
    wordstore words;
    std::string err;
    benchmark::DoNotOptimize(readwords(source, words, &err, instructionset{0}));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_readwordsplain)->Unit(benchmark::kMillisecond);

// A whole file read the program's way, and ordered, on a given number of
// threads (the first argument), read as one part (second argument 0) or in
// a part a thread (1), whatever its size: the two sides of
// readplan::parallelbytes.
void BM_readwordfile(benchmark::State& state) {
  static const std::string file = [] {
    const char* given = std::getenv("ORVANTIL_BENCH_CORPUS");
    if (given != nullptr) return std::string(given);
    const std::string made = "stages_bench_corpus.txt";
    std::ofstream(made, std::ios::binary) << corpus();
    return made;
  }();
  readplan plan;
  plan.threads = static_cast<int>(state.range(0));
  plan.parallelbytes = state.range(1) == 1 ? 0 : UINT64_MAX;
  for (auto _ : state) {
    wordstore words;
    std::string err;
    benchmark::DoNotOptimize(readwordfile(file, words, &err, {}, plan));
    benchmark::DoNotOptimize(words.takeordered(plan.threads).size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus().size()));
}
BENCHMARK(BM_readwordfile)
    ->ArgsProduct({{1, 2, 3, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every accepted word into one set, a word at a time.
void BM_wordsetinsert(benchmark::State& state) {
  const acceptedwords& a = accepted();
  for (auto _ : state) {
    wordset set;
    for (std::string_view word : a.words) set.insert(word);
    benchmark::DoNotOptimize(set.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(a.bytes.size()));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.words.size()));
}
BENCHMARK(BM_wordsetinsert)->Unit(benchmark::kMillisecond);

// Every accepted word into the run's store, in batches of 256 as the scanner
// hands them over to a direct sink, each added to its partition at once, on
// this thread.
void BM_wordstoreadd(benchmark::State& state) {
  const acceptedwords& a = accepted();
  for (auto _ : state) {
    wordstore words;
    wordstore::directsink sink(words);
    for (std::size_t at = 0; at < a.words.size(); at += 256) {
      sink.take(&a.words[at], std::min<std::size_t>(256, a.words.size() - at));
    }
    sink.finish();
    benchmark::DoNotOptimize(words.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(a.bytes.size()));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.words.size()));
}
BENCHMARK(BM_wordstoreadd)->Unit(benchmark::kMillisecond);

// Fills `words` with every accepted word, as a run leaves it.
void fill(wordstore& words) {
  const acceptedwords& a = accepted();
  wordstore::directsink sink(words);
  sink.take(a.words.data(), a.words.size());
  sink.finish();
}

// Sorting the distinct words, from a store filled outside the timing.
void BM_takeordered(benchmark::State& state) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    wordstore words;
    fill(words);
    state.ResumeTiming();
    const sortedwords sorted = words.takeordered(machinethreads());
    state.PauseTiming();
    for (std::string_view word : sorted) bytes += static_cast<std::int64_t>(word.size());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_takeordered)->Unit(benchmark::kMillisecond);

void BM_writelist(benchmark::State& state) {
  wordstore words;
  fill(words);
  const sortedwords sorted = words.takeordered(machinethreads());
  std::int64_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    writelist(out, sorted);
    bytes += static_cast<std::int64_t>(out.tellp());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_writelist)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
