/*
 * Implements the pixel allocator and Picture's sizing, copying, clearing and comparison. Every
 * size change goes through checkedBytes, which throws on a negative size before any member
 * changes.
 */
#include "Picture.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace velmar {

template <class T>
void* PixelAllocator<T>::AllocatePixels(std::size_t bytes) {
  // malloc(0) may return null, so at least one byte is asked for and null then means only failure.
  void* p = std::malloc(bytes != 0 ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

template <class T>
void PixelAllocator<T>::FreePixels(void* p) noexcept {
  std::free(p);
}

template struct PixelAllocator<std::uint8_t>;

namespace {
std::size_t checkedBytes(int width, int height) {
  if (width < 0 || height < 0) throw std::invalid_argument("Invalid image size");
  // For example, 4 x 2 pixels give 4 * 3 * 2 = 24 bytes.
  return static_cast<std::size_t>(width) * 3u * static_cast<std::size_t>(height);
}
}  // namespace

Picture::Picture(int width, int height)
    : width_(width), height_(height), stride_(static_cast<std::size_t>(width < 0 ? 0 : width) * 3u) {
  pixels_.assign(checkedBytes(width, height), 0);
}

void Picture::resize(int width, int height) {
  const std::size_t bytes = checkedBytes(width, height);
  // New bytes come from the allocator's argument-free construct, so they are left unset, not
  // zeroed.
  pixels_.resize(bytes);
  width_ = width;
  height_ = height;
  stride_ = static_cast<std::size_t>(width) * 3u;
}

void Picture::assign(const Picture& other) {
  if (this == &other) return;
  resize(other.width_, other.height_);
  // An empty picture may hold no buffer, so the copy is skipped.
  if (!pixels_.empty()) std::memcpy(pixels_.data(), other.pixels_.data(), pixels_.size());
}

void Picture::clear() {
  width_ = height_ = 0;
  stride_ = 0;
  // Swapping with an empty vector frees the storage, which resizing to zero would keep.
  decltype(pixels_)().swap(pixels_);
}

bool Picture::operator==(const Picture& other) const {
  return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
}

}  // namespace velmar
