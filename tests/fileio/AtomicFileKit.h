#pragma once

// What the atomic writer's tests on every system share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileio/AtomicFile.h"
#include "tests/TempFolder.h"

namespace velmar::testing {

// A megabyte in pieces of many sizes, so that the buffer fills, flushes and
// is bypassed on the way.
inline const std::vector<std::string>& MegabytePieces() {
  static const std::vector<std::string> pieces = [] {
    std::vector<std::string> all;
    std::size_t total = 0;
    for (std::size_t size = 1; total < (1u << 20); size = size * 3 % 200003 + 1) {
      all.emplace_back(size, static_cast<char>('a' + size % 26));
      total += size;
    }
    return all;
  }();
  return pieces;
}

inline void WriteMegabyte(FileSink& out) {
  for (const std::string& piece : MegabytePieces()) out.write(piece);
}

// The same pieces in one gathered write.
inline void GatherMegabyte(FileSink& out) {
  std::vector<IoPiece> pieces;
  for (const std::string& piece : MegabytePieces()) pieces.push_back({const_cast<char*>(piece.data()), piece.size()});
  out.writeGather(pieces.data(), pieces.size());
}

// Both ways a save is made: the unnamed file, and the hidden named file of
// file systems that have no unnamed files (on Windows both are the named one).
class AtomicFile : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { detail::gNamedTemporaries = GetParam(); }
  void TearDown() override { detail::gNamedTemporaries = false; }
  std::string path(const std::string& name) const { return folder_.path(name); }
  std::vector<std::string> listing(const std::string& inside = {}) const { return folder_.listing(inside); }
  TempFolder folder_;
};

}  // namespace velmar::testing
