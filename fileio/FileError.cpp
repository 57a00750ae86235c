/*
 * Builds FileError values and the one message form they share. ThrowSystemError turns an errno
 * into a FileError with the message What "name". Reason, and takes its action back from the
 * message's opening words. about() carries an error's action, number, problem and facts over to a
 * new message and name.
 */
#include "fileio/FileError.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmar {

FileError::FileError(const std::string& message, std::string fileName)
    : std::runtime_error(message), fileName_(std::move(fileName)) {}

FileError::FileError(const std::string& message, std::string fileName, FileAction action, int systemError,
                     FileProblem problem)
    : std::runtime_error(message),
      fileName_(std::move(fileName)),
      action_(action),
      systemError_(systemError),
      problem_(problem) {}

FileError::FileError(const std::string& message, std::string fileName, FileProblem problem, FileFacts facts)
    : std::runtime_error(message), fileName_(std::move(fileName)), problem_(problem), facts_(std::move(facts)) {}

FileError FileError::about(const std::string& message, std::string fileName) const {
  FileError named(message, std::move(fileName), action_, systemError_, problem_);
  // The constructor used above takes no facts, so they are copied separately.
  named.facts_ = facts_;
  return named;
}

namespace {
// The actions of the messages that go with a system error.
FileAction ActionOf(std::string_view what) {
  // Only these four exact texts give an action, and any other wording gives Unknown.
  if (what == "Cannot open file") return FileAction::Open;
  if (what == "Cannot read file") return FileAction::Read;
  if (what == "Cannot create file") return FileAction::Create;
  if (what == "Cannot write file") return FileAction::Write;
  return FileAction::Unknown;
}
}  // namespace

std::string FileMessage(std::string_view what, std::string_view fileName, std::string_view reason) {
  std::string text;
  // The five extra bytes are the space and quote before the name and the quote, period and space
  // after it.
  text.reserve(what.size() + fileName.size() + reason.size() + 5);
  text.append(what).append(" \"").append(fileName).append("\". ").append(reason);
  return text;
}

void ThrowSystemError(std::string_view what, const std::string& fileName, int error) {
  const int number = error != 0 ? error : EIO;
  throw FileError(FileMessage(what, fileName, SystemErrorText(number)), fileName, ActionOf(what), number);
}

}  // namespace velmar
