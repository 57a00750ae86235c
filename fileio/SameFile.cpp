#include "fileio/SameFile.h"

#include <filesystem>
#include <system_error>

namespace velmar {

// The library asks the system for the file's identity: device and inode
// here, volume and file index on Windows (where st_ino is always 0).
namespace {
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
}  // namespace

bool IsFolder(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_directory(pathOf(name), error);
}

bool IsSameFile(const std::string& first, const std::string& second) {
  const auto path = pathOf;
  std::error_code error;
  const bool same = std::filesystem::equivalent(path(first), path(second), error);
  return !error && same;
}

}  // namespace velmar
