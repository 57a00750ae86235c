#pragma once

#include <cstddef>

namespace velmar {

// One piece of a gathered write or a scattered read: where the bytes lie and
// how many there are. Laid out like the system's own record, so that a list
// of them goes to the system without a copy.
struct IoPiece {
  void* data;
  std::size_t size;
};

}  // namespace velmar
