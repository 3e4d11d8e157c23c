// The scanners a test can run: each that this build and processor can, and
// a way to run the whole program with one of them.
#ifndef ORVANTIL_TESTS_SCANNERS_H
#define ORVANTIL_TESTS_SCANNERS_H

#include <cstdlib>
#include <vector>

#include "wordscan.h"

// The scanners this build and processor can run, the plain one first.
inline std::vector<scanner> runnablescanners() {
  std::vector<scanner> can;
  for (const scanner how : {scanner::plain, scanner::sse2, scanner::avx2}) {
    if (canscan(how)) can.push_back(how);
  }
  return can;
}

// Every scan uses `how` while this lives; the one before comes back after.
class forcedscanner {
 public:
  explicit forcedscanner(scanner how) : before_(activescanner()) {
    usescanner(how);
    // Else every scanner's test would test one scanner.
    if (activescanner() != how) std::abort();
  }
  forcedscanner(const forcedscanner&) = delete;
  forcedscanner& operator=(const forcedscanner&) = delete;
  ~forcedscanner() { usescanner(before_); }

 private:
  scanner before_;
};

#endif  // ORVANTIL_TESTS_SCANNERS_H
