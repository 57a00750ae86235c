/*
 * Supplies a picture file's bytes through ByteSource. FileSource opens a file and refuses anything
 * but a regular file within the size limit before a byte is read; MemorySource serves bytes
 * already held in memory. readAt loops over positioned reads until the full count arrives.
 * readRows scatters rows lying a fixed stride apart into separate buffers: FileSource does it with
 * vectored reads, the base class with one readAt per row. ContentInMemory gives the loader one
 * contiguous block from either source.
 */
#include "workspace/PictureSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "fileio/FileError.h"
#include "fileio/InputFile.h"

namespace velmar {

namespace {

const char kCannotOpen[] = "Cannot open file";
const char kCannotRead[] = "Cannot read file";
const char kCannotReadPicture[] = "Cannot read picture";

// The wording and problem code reported for one kind of file that is not regular.
struct NotRegular {
  const char* reason;
  FileProblem problem;
};

NotRegular notRegular(FileKind kind) {
  switch (kind) {
    case FileKind::Pipe: return {"It is a pipe, not a file", FileProblem::Pipe};
    case FileKind::Device: return {"It is a device, not a file", FileProblem::Device};
    case FileKind::Socket: return {"It is a socket, not a file", FileProblem::Socket};
    // Kinds without their own wording get the generic message.
    default: return {"It is not a regular file", FileProblem::NotRegularFile};
  }
}

class FileSource final : public ByteSource {
 public:
  // Checks run in this order: open, describe, directory, other non-regular kinds, size. Every
  // failure after a successful open closes the file before throwing. A directory is reported as
  // the system error EISDIR.
  FileSource(const std::string& fileName, const PictureLimits& limits) : name_(fileName) {
    if (const int error = file_.open(fileName)) ThrowSystemError(kCannotOpen, name_, error);
    FileKind kind{};
    if (const int error = file_.describe(kind, size_)) fail(error);
    if (kind == FileKind::Directory) fail(EISDIR);
    if (kind != FileKind::Regular) {
      file_.close();
      const NotRegular what = notRegular(kind);
      throw FileError(FileMessage(kCannotOpen, name_, what.reason), name_, what.problem);
    }
    // The FileError carries the actual size and the limit as facts alongside the message.
    const std::uint64_t largest = MaxPictureFileBytes(limits);
    if (size_ > largest) {
      file_.close();
      throw FileError(FileMessage(kCannotReadPicture, name_,
                                  "The file is too large for a picture: " + std::to_string(size_) +
                                      " bytes (the limit is " + std::to_string(largest) + " bytes)"),
                      name_, FileProblem::FileTooLarge,
                      {.value = static_cast<std::int64_t>(size_), .limit = static_cast<std::int64_t>(largest)});
    }
  }

  std::uint64_t size() const override { return size_; }

  bool readAt(std::uint64_t offset, void* into, std::size_t count) const override {
    auto* to = static_cast<unsigned char*>(into);
    while (count > 0) {
      // A read may return fewer bytes than asked, so the loop advances by what came and asks again
      // for the rest.
      const std::int64_t n = file_.readAt(offset, to, count);
      if (n < 0) ThrowSystemError(kCannotRead, name_, errno);
      if (n == 0) return false;  // shorter than it was: somebody cut it meanwhile
      to += n;
      offset += static_cast<std::uint64_t>(n);
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // One system call for many rows: each row into its place, the padding
  // between rows into a scrap.
  bool readRows(std::uint64_t offset, std::size_t stride, std::size_t rowBytes, std::uint8_t* const* rows,
                std::size_t count) const override {
    unsigned char scrap[4];
    // Assumes stride is at least rowBytes. Gaps of up to 4 bytes are read into scrap; wider gaps
    // fall back to one read per row. rowBytes 15 with stride 16 gives pad 1.
    const std::size_t pad = stride - rowBytes;
    if (pad > sizeof scrap) return ByteSource::readRows(offset, stride, rowBytes, rows, count);
    std::vector<IoPiece> pieces;
    pieces.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
      pieces.push_back({rows[i], rowBytes});
      // No gap piece follows the last row, so the read ends exactly at the last row's end and
      // needs no bytes beyond it.
      if (pad != 0 && i + 1 < count) pieces.push_back({scrap, pad});
    }
    std::size_t next = 0;
    while (next < pieces.size()) {
      const std::int64_t got = file_.readPiecesAt(offset, pieces.data() + next, pieces.size() - next);
      if (got < 0) ThrowSystemError(kCannotRead, name_, errno);
      if (got == 0) return false;
      offset += static_cast<std::uint64_t>(got);
      auto done = static_cast<std::size_t>(got);
      // Pieces filled completely are skipped. With pieces of 15, 1 and 15 bytes and got = 20, next
      // passes the first two and done = 4, so the third piece resumes 4 bytes in with 11 left.
      while (next < pieces.size() && done >= pieces[next].size) {
        done -= pieces[next].size;
        ++next;
      }
      if (next < pieces.size()) {
        pieces[next].data = static_cast<char*>(pieces[next].data) + done;
        pieces[next].size -= done;
      }
    }
    return true;
  }

 private:
  [[noreturn]] void fail(int error) {
    file_.close();
    ThrowSystemError(kCannotOpen, name_, error);
  }

  std::string name_;
  InputFile file_;
  std::uint64_t size_ = 0;
};

}  // namespace

bool ByteSource::readRows(std::uint64_t offset, std::size_t stride, std::size_t rowBytes, std::uint8_t* const* rows,
                          std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i) {
    if (!readAt(offset + stride * i, rows[i], rowBytes)) return false;
  }
  return true;
}

bool MemorySource::readAt(std::uint64_t offset, void* into, std::size_t count) const {
  // Written as a subtraction so that offset + count cannot overflow.
  if (offset > size_ || count > size_ - offset) return false;
  // A zero count copies nothing, so `into` may then be null.
  if (count != 0) std::memcpy(into, data_ + offset, count);
  return true;
}

const unsigned char* ContentInMemory(const ByteSource& source, std::unique_ptr<unsigned char[]>& copy) {
  if (const unsigned char* all = source.bytes()) return all;
  const auto size = static_cast<std::size_t>(source.size());
  // At least one byte, so an empty source still gets a non-null buffer. The bytes start
  // uninitialised and are all overwritten by the read; a short read gives nullptr.
  copy = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(size, 1));
  return source.readAt(0, copy.get(), size) ? copy.get() : nullptr;
}

std::unique_ptr<ByteSource> OpenPictureFile(const std::string& fileName, const PictureLimits& limits) {
  return std::make_unique<FileSource>(fileName, limits);
}

}  // namespace velmar
