#include <cerrno>
#include <cstring>

#include "fileio/FileError.h"

namespace velmar {

// The C library's words for these are a device's ("Resource device") and a
// disk's ("Read-only file system"); on Windows they stand for a file.
std::string SystemErrorText(int error) {
  switch (error) {
    case EBUSY: return "The file is open in another program";
    case EROFS: return "The file is read-only";
    default: return std::strerror(error);
  }
}

}  // namespace velmar
