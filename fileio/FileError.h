#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmar {

// What was being done to the file when it failed.
enum class FileAction { Unknown, Open, Read, Create, Write };
// Why, where it is not the system's error number (or anything else: the
// English message says it). The facts each problem comes with are named
// after it.
enum class FileProblem {
  Unknown,
  NoPicture,          // there is no picture to save
  Pipe,               // the name is a pipe, not a file
  Device,             // a device, not a file
  Socket,             // a socket, not a file
  NotRegularFile,     // something else that is no regular file
  FileTooLarge,       // value: the file's bytes, limit: the most a picture's file may have
  NotValidPicture,    // kind: the content is no valid picture of that kind
  DecoderFailed,      // kind; words, code: the decoder's own words and its number for them
  EncoderFailed,      // kind; words, code: the encoder's own words and its number (0: none)
  TooManyScans,       // limit: the most scans a JPEG may have
  NoImagePlugin,      // kind: Qt's image plugin for it is not installed
  PictureTooLarge,    // value, other: width and height; limit: pixels, sideLimit: pixels a side
  SvgWithoutSize,     // the SVG gives no size
  Not24Bit,           // the picture cannot be brought to 24 bits per pixel
  Damaged,            // code: the kind of damage; value, other, words: its facts
};

// What the window needs to word a problem in its own language.
struct FileFacts {
  std::string kind{};        // the kind of picture by its format's name: "BMP", "JPEG" ...
  std::string words{};       // a library's own words (libjpeg's, Qt's): quoted, never translated
  std::int64_t code = 0;     // the library's number for them, or the kind of damage
  std::int64_t value = 0;
  std::int64_t other = 0;
  std::int64_t limit = 0;
  std::int64_t sideLimit = 0;
};

// The one error for files and pictures: the message (English, for the command
// line and logs), the name of the file it concerns (empty for a picture that
// came from memory), and, where known, the facts a window words in its own
// language: the action, the system's error number, the problem.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& message, std::string fileName);
  FileError(const std::string& message, std::string fileName, FileAction action, int systemError,
            FileProblem problem = FileProblem::Unknown);
  FileError(const std::string& message, std::string fileName, FileProblem problem, FileFacts facts = {});
  // The same error about the named file, with the message that names it.
  FileError about(const std::string& message, std::string fileName) const;
  const std::string& fileName() const noexcept { return fileName_; }
  FileAction action() const noexcept { return action_; }
  int systemError() const noexcept { return systemError_; }  // errno; 0: none
  FileProblem problem() const noexcept { return problem_; }
  const FileFacts& facts() const noexcept { return facts_; }

 private:
  std::string fileName_;
  FileAction action_ = FileAction::Unknown;
  int systemError_ = 0;
  FileProblem problem_ = FileProblem::Unknown;
  FileFacts facts_;
};

// The form every message about a named file takes:  What "name". Reason
std::string FileMessage(std::string_view what, std::string_view fileName, std::string_view reason);

// The words for an errno value in a message: the system's own, except where
// they would not say what happened on this system (on Windows, EBUSY is a
// file that another program holds open, EROFS a file marked read-only).
std::string SystemErrorText(int error);

// Throws FileError with the system's reason for `error` (an errno value; 0
// counts as EIO, so that a failure never reads as "Success").
[[noreturn]] void ThrowSystemError(std::string_view what, const std::string& fileName, int error);

}  // namespace velmar
