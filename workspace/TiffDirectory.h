#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace velmar {

// The first directory of a TIFF structure (a TIFF file, or an Exif block):
// its entries of whole numbers (BYTE, SHORT, LONG), by tag. Entries of
// other types are kept as present without values.
class TiffDirectory {
 public:
  // False when the bytes do not start a TIFF structure ("II*\0" or
  // "MM\0*" and a directory inside the bytes).
  bool read(const unsigned char* data, std::size_t size);

  bool has(std::uint16_t tag) const { return entries_.count(tag) != 0; }
  // The entry's values; empty when it is absent, of another type, or its
  // values lie outside the bytes.
  const std::vector<std::uint32_t>& values(std::uint16_t tag) const;
  // Its first value, or `fallback` when it has none.
  std::uint32_t value(std::uint16_t tag, std::uint32_t fallback) const;

 private:
  std::map<std::uint16_t, std::vector<std::uint32_t>> entries_;
};

}  // namespace velmar
