// The word record: how a word is kept in storage, shared by the set that
// stores words, the parcels that carry them between threads and the sorted
// list that the save writes. A record is the word's length (one byte, or
// longlength and eight bytes), then its bytes; records follow one another
// with nothing between them, so the end of one is where the next starts.
#ifndef TRELK_WORDRECORD_H
#define TRELK_WORDRECORD_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "memloads.h"

namespace wordrecord {

// From this length on, a word's length is written as this one byte and the
// eight bytes of the length after it; a shorter one is its own byte.
constexpr std::size_t longlength = 255;
static_assert(longlength <= 255, "a length that marks a long word must fit in its byte");

// The bytes that the record of `word` takes.
inline std::size_t size(std::string_view word) {
  return (word.size() < longlength ? 1 : 1 + sizeof(std::uint64_t)) + word.size();
}

// Writes the record of `word` at `at`; returns where it ends.
inline char* put(char* at, std::string_view word) {
  if (word.size() < longlength) {
    *at++ = static_cast<char>(word.size());
  } else {
    *at++ = static_cast<char>(longlength);
    const std::uint64_t length = word.size();
    std::memcpy(at, &length, sizeof length);
    at += sizeof length;
  }
  memloads::copyword(at, word.data(), word.size());
  return at + word.size();
}

// The word whose record starts at `record`; the record ends where the word
// does.
inline std::string_view wordat(const char* record) {
  std::uint64_t length = static_cast<unsigned char>(*record++);
  if (length == longlength) {
    std::memcpy(&length, record, sizeof length);
    record += sizeof length;
  }
  return std::string_view(record, static_cast<std::size_t>(length));
}

}  // namespace wordrecord

#endif  // TRELK_WORDRECORD_H
