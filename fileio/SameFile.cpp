#include "fileio/SameFile.h"

#include <sys/stat.h>

namespace velmar {

bool IsSameFile(const std::string& first, const std::string& second) {
  struct stat in {}, out {};
  if (::stat(first.c_str(), &in) != 0 || ::stat(second.c_str(), &out) != 0) return false;
  return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace velmar
