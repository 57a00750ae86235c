#pragma once

// For the Windows units only: the system's own calls take names in UTF-16.

#include <string>

namespace velmar::windows {

// The UTF-16 form of a UTF-8 name; empty when the name is not UTF-8.
std::wstring WideName(const std::string& utf8);
// The UTF-8 form of a UTF-16 text.
std::string Utf8Text(const std::wstring& wide);
// The errno value that stands for a Windows error code.
int ErrnoOf(unsigned long windowsError);

}  // namespace velmar::windows
