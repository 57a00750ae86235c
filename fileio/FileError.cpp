#include "fileio/FileError.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmar {

FileError::FileError(const std::string& message, std::string fileName)
    : std::runtime_error(message), fileName_(std::move(fileName)) {}

std::string FileMessage(std::string_view what, std::string_view fileName, std::string_view reason) {
  std::string text;
  text.reserve(what.size() + fileName.size() + reason.size() + 5);
  text.append(what).append(" \"").append(fileName).append("\". ").append(reason);
  return text;
}

void ThrowSystemError(std::string_view what, const std::string& fileName, int error) {
  throw FileError(FileMessage(what, fileName, std::strerror(error != 0 ? error : EIO)), fileName);
}

}  // namespace velmar
