// UTF-16 as a console or a file hands it over, for the tests of what is made
// of it.
#ifndef ORVANTIL_TESTS_TYPEDUNITS_H
#define ORVANTIL_TESTS_TYPEDUNITS_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "utf16.h"

// A reader that hands over one piece of units per read, as a console does
// with each line typed; a piece larger than the reader's room comes over in
// parts.
inline utf16inbuf::reader inpieces(std::vector<std::u16string> pieces) {
  auto left = std::make_shared<std::vector<std::u16string>>(pieces.rbegin(), pieces.rend());
  return [left](char16_t* units, std::size_t room) -> std::size_t {
    if (left->empty()) return 0;
    std::u16string& piece = left->back();
    const std::size_t n = std::min(room, piece.size());
    std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n), units);
    piece.erase(0, n);
    if (piece.empty()) left->pop_back();
    return n;
  };
}

#endif  // ORVANTIL_TESTS_TYPEDUNITS_H
