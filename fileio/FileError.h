#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmar {

// The one error for files and pictures: the message to show, and the name of
// the file it concerns (empty for a picture that came from memory). The
// message already names the file; fileName() is there for callers that want
// to act on it.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& message, std::string fileName);
  const std::string& fileName() const noexcept { return fileName_; }

 private:
  std::string fileName_;
};

// The form every message about a named file takes:  What "name". Reason
std::string FileMessage(std::string_view what, std::string_view fileName, std::string_view reason);

// Throws FileError with the system's reason for `error` (an errno value; 0
// counts as EIO, so that a failure never reads as "Success").
[[noreturn]] void ThrowSystemError(std::string_view what, const std::string& fileName, int error);

}  // namespace velmar
