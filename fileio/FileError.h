#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmar {

// What was being done to the file when it failed.
enum class FileAction { Unknown, Open, Read, Create, Write };
// Why, where it is not the system's error number (or anything else: the
// English message says it).
enum class FileProblem { Unknown, NoPicture };

// The one error for files and pictures: the message (English, for the command
// line and logs), the name of the file it concerns (empty for a picture that
// came from memory), and, where known, the facts a window words in its own
// language: the action, the system's error number, the problem.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& message, std::string fileName);
  FileError(const std::string& message, std::string fileName, FileAction action, int systemError,
            FileProblem problem = FileProblem::Unknown);
  const std::string& fileName() const noexcept { return fileName_; }
  FileAction action() const noexcept { return action_; }
  int systemError() const noexcept { return systemError_; }  // errno; 0: none
  FileProblem problem() const noexcept { return problem_; }

 private:
  std::string fileName_;
  FileAction action_ = FileAction::Unknown;
  int systemError_ = 0;
  FileProblem problem_ = FileProblem::Unknown;
};

// The form every message about a named file takes:  What "name". Reason
std::string FileMessage(std::string_view what, std::string_view fileName, std::string_view reason);

// Throws FileError with the system's reason for `error` (an errno value; 0
// counts as EIO, so that a failure never reads as "Success").
[[noreturn]] void ThrowSystemError(std::string_view what, const std::string& fileName, int error);

}  // namespace velmar
