#include "job/ChunkMemory.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmar {

namespace {
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
}

char* AllocateChunk(std::size_t bytes) {
  void* p = nullptr;
  if (bytes >= kHugePage && bytes % kHugePage == 0) {
    p = std::aligned_alloc(kHugePage, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Large jobs are written once, front to back: huge pages make the first
    // touch of the fresh memory several times cheaper.
    if (p) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(bytes);
  }
  if (!p) throw std::bad_alloc();
  return static_cast<char*>(p);
}

}  // namespace velmar
