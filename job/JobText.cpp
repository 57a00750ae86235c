/*
 * Keeps job lines in chunks from AllocateChunk, freed with std::free, plus a 32-bit start offset
 * per line. Each chunk records the index of its first line. A line index finds its chunk by binary
 * search, and its end from the next offset or from the chunk's used size. Writers either call
 * beginLine, write, then commitLine, or call addLine, which does both. finish trims the last chunk
 * once the job is complete.
 */
#include "job/JobText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "job/ChunkMemory.h"

namespace velmar {

namespace {
constexpr std::size_t kFirstChunk = 64 * 1024;
constexpr std::size_t kMaxChunk = 32 * 1024 * 1024;
}  // namespace

JobText::JobText(JobText&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      offsets_(std::move(other.offsets_)),
      textBytes_(other.textBytes_),
      pending_(other.pending_) {
  // The moved-from vectors are cleared so its destructor frees nothing the new owner holds.
  other.chunks_.clear();
  other.offsets_.clear();
  other.textBytes_ = 0;
  other.pending_ = nullptr;
}

JobText& JobText::operator=(JobText&& other) noexcept {
  if (this != &other) {
    // This object's own chunks are freed first; overwriting chunks_ would otherwise lose them.
    clear();
    chunks_ = std::move(other.chunks_);
    offsets_ = std::move(other.offsets_);
    textBytes_ = other.textBytes_;
    pending_ = other.pending_;
    other.chunks_.clear();
    other.offsets_.clear();
    other.textBytes_ = 0;
    other.pending_ = nullptr;
  }
  return *this;
}

JobText::~JobText() { clear(); }

void JobText::clear() {
  for (Chunk& c : chunks_) std::free(c.data);
  chunks_.clear();
  offsets_.clear();
  // Swapping with an empty vector gives back the offsets' capacity, which clear() alone keeps.
  std::vector<std::uint32_t>().swap(offsets_);
  textBytes_ = 0;
  pending_ = nullptr;
}

std::size_t JobText::chunkOf(std::size_t line) const {
  // The last chunk whose first line is <= line.
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), line,
                             [](std::size_t l, const Chunk& c) { return l < c.firstLine; });
  return static_cast<std::size_t>(it - chunks_.begin()) - 1;
}

std::string_view JobText::line(std::size_t index) const {
  if (index >= offsets_.size()) throw std::out_of_range("job line index out of range");
  const std::size_t c = chunkOf(index);
  const Chunk& chunk = chunks_[c];
  const std::size_t begin = offsets_[index];
  const bool lastInChunk = index + 1 == offsets_.size() ||
                           (c + 1 < chunks_.size() && chunks_[c + 1].firstLine == index + 1);
  const std::size_t end = lastInChunk ? chunk.used : offsets_[index + 1];
  return {chunk.data + begin, end - begin};
}

std::size_t JobText::memoryBytes() const {
  std::size_t bytes = offsets_.capacity() * sizeof(std::uint32_t) + chunks_.capacity() * sizeof(Chunk);
  for (const Chunk& c : chunks_) bytes += c.capacity;
  return bytes;
}

void JobText::newChunk(std::size_t atLeast) {
  // Sizes double from 64 KiB to 32 MiB. A line larger than that gets its own size rounded up to 64
  // KiB steps: 100000 bytes gives 131072.
  std::size_t size = chunks_.empty() ? kFirstChunk : std::min(chunks_.back().capacity * 2, kMaxChunk);
  if (size < atLeast) size = (atLeast + kFirstChunk - 1) / kFirstChunk * kFirstChunk;
  Chunk c;
  c.data = AllocateChunk(size);
  c.capacity = size;
  c.firstLine = offsets_.size();
  chunks_.push_back(c);
}

char* JobText::beginLine(std::size_t maxLength) {
  // If the last chunk's free room is smaller than maxLength, a new chunk starts and the old one
  // keeps its unused tail.
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < maxLength) {
    newChunk(maxLength);
  }
  Chunk& c = chunks_.back();
  pending_ = c.data + c.used;
  return pending_;
}

void JobText::commitLine(const char* end) {
  Chunk& c = chunks_.back();
  offsets_.push_back(static_cast<std::uint32_t>(c.used));
  // Only the bytes written count, not the whole reservation, so the rest stays free for the next
  // line.
  const std::size_t length = static_cast<std::size_t>(end - pending_);
  c.used += length;
  textBytes_ += length;
  pending_ = nullptr;
}

void JobText::addLine(std::string_view text) {
  char* p = beginLine(text.size());
  // The copy is skipped for an empty line, whose data pointer may be null; the line is still
  // committed with length 0.
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  commitLine(p + text.size());
}

void JobText::finish() {
  if (chunks_.empty()) return;
  Chunk& c = chunks_.back();
  if (c.capacity - c.used < kFirstChunk) return;
  // At least one byte is requested, since realloc to size 0 may free the block or return null.
  const std::size_t size = std::max<std::size_t>(c.used, 1);
  // Shrunk where it is: a large chunk is a mapping of its own, which the
  // system cuts short without a copy (a copy would hold both at once).
  char* exact = static_cast<char*>(std::realloc(c.data, size));
  if (!exact) return;  // keeping the larger chunk is harmless
  c.data = exact;
  c.capacity = size;
}

std::string JobText::joined(std::string_view separator) const {
  std::string out;
  // One reservation for all text plus one separator per line lets the appends run without
  // reallocating.
  out.reserve(textBytes_ + separator.size() * offsets_.size());
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    out.append(line(i));
    out.append(separator);
  }
  return out;
}

}  // namespace velmar
