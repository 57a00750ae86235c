#pragma once

#include <string>

namespace velmar {

// Whether two names (UTF-8) lead to the same file, by any path or link.
// False when either does not exist.
bool IsSameFile(const std::string& first, const std::string& second);

// Whether the name (UTF-8; bytes on Linux) leads to a folder, by any link.
bool IsFolder(const std::string& name);

}  // namespace velmar
