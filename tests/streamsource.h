// The bytes of a binary stream as a byte source, for tests, fuzz targets and
// benchmarks. A stream does not say why it failed: its failure reads "the
// file could not be read".
#ifndef ORVANTIL_TESTS_STREAMSOURCE_H
#define ORVANTIL_TESTS_STREAMSOURCE_H

#include <cstddef>
#include <istream>

#include "bytesource.h"

class streamsource : public bytesource {
 public:
  explicit streamsource(std::istream& in) : in_(in) {}
  readcount read(char* to, std::size_t room) override {
    readcount got;
    // A stream buffer's error (an exception inside it) leaves the stream bad().
    in_.read(to, static_cast<std::streamsize>(room));
    got.bytes = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) {
      // What came before the error is kept for the next read, which fails.
      if (got.bytes > 0) return got;
      got.failure = "the file could not be read";
    }
    return got;
  }

 private:
  std::istream& in_;
};

#endif  // ORVANTIL_TESTS_STREAMSOURCE_H
