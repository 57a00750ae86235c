#pragma once

#include <cstddef>

namespace velmar {

// A block for the job's text that std::realloc() can shrink and std::free()
// can release. Large blocks are laid out for huge pages where the system
// has them. Throws std::bad_alloc.
char* AllocateChunk(std::size_t bytes);

}  // namespace velmar
