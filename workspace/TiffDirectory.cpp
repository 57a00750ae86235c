/*
 * Reads the first directory of a TIFF structure into a map from tag to its whole-number values;
 * read fills the map and has, values and value answer from it afterwards. read checks the
 * byte-order mark, follows the offset at bytes 4 to 7 to the directory and walks its 12-byte
 * entries, decoding each number in the order the mark chose. A failed read leaves the map empty.
 */
#include "workspace/TiffDirectory.h"

#include "workspace/ByteOrder.h"

namespace velmar {

namespace {
// A number of 1, 2 or 4 bytes in the structure's byte order, which its
// first two bytes give.
std::uint32_t number(const unsigned char* p, int bytes, bool bigEndian) {
  // Any width other than 1 or 2 reads four bytes.
  switch (bytes) {
    case 1: return p[0];
    case 2: return bigEndian ? Be16(p) : Le16(p);
    default: return bigEndian ? Be32(p) : Le32(p);
  }
}
}  // namespace

bool TiffDirectory::read(const unsigned char* data, std::size_t size) {
  entries_.clear();
  if (size < 8) return false;
  bool big;
  if (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) {
    big = false;
  } else if (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42) {
    big = true;
  } else {
    return false;
  }
  // Held in 64 bits so at + 2 cannot wrap: even the largest 32-bit offset still fails the size
  // check.
  const std::uint64_t at = number(data + 4, 4, big);
  if (at + 2 > size) return false;
  const std::uint32_t count = number(data + at, 2, big);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = at + 2 + 12ull * i;
    if (entry + 12 > size) break;  // a directory cut short: what is there counts
    const unsigned char* e = data + entry;
    const auto tag = static_cast<std::uint16_t>(number(e, 2, big));
    const std::uint32_t type = number(e + 2, 2, big);
    const std::uint64_t n = number(e + 4, 4, big);
    // Made before the type check, so an entry of another type still answers has() with no values;
    // a tag that repeats appends to its earlier values.
    std::vector<std::uint32_t>& values = entries_[tag];
    const int width = type == 1 ? 1 : type == 3 ? 2 : type == 4 ? 4 : 0;
    if (width == 0) continue;
    const std::uint64_t bytes = n * static_cast<std::uint64_t>(width);
    const unsigned char* from = e + 8;  // four bytes or fewer sit in the entry itself
    if (bytes > 4) {
      const std::uint64_t offset = number(e + 8, 4, big);
      // Tested as bytes > size - offset once offset <= size holds, so no sum can overflow.
      if (offset > size || bytes > size - offset) continue;
      from = data + offset;
    }
    values.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t k = 0; k < n; ++k) values.push_back(number(from + k * static_cast<std::uint64_t>(width), width, big));
  }
  return true;
}

const std::vector<std::uint32_t>& TiffDirectory::values(std::uint16_t tag) const {
  // A static empty vector lets an absent tag return a reference that stays valid.
  static const std::vector<std::uint32_t> none;
  const auto it = entries_.find(tag);
  return it == entries_.end() ? none : it->second;
}

std::uint32_t TiffDirectory::value(std::uint16_t tag, std::uint32_t fallback) const {
  const std::vector<std::uint32_t>& v = values(tag);
  return v.empty() ? fallback : v.front();
}

}  // namespace velmar
