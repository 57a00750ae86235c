#include "job/ChunkMemory.h"

#include <cstdlib>
#include <new>

namespace velmar {

// Windows has no aligned_alloc, and its aligned blocks (_aligned_malloc)
// cannot go to realloc() and free(): every chunk is a plain one.
char* AllocateChunk(std::size_t bytes) {
  void* p = std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  return static_cast<char*>(p);
}

}  // namespace velmar
