#include "fileio/SameFile.h"

#include <filesystem>
#include <system_error>

namespace velmar {

namespace {
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
}  // namespace

bool IsFolder(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_directory(pathOf(name), error);
}

// The library asks the system for the file's identity: device and inode
// here, volume and file index on Windows (where st_ino is always 0).
bool IsSameFile(const std::string& first, const std::string& second) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(pathOf(first), pathOf(second), error);
  return !error && same;
}

}  // namespace velmar
