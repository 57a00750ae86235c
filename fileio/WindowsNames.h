#pragma once

// For the Windows units only: the system's own calls take names in UTF-16.

#include <string>

namespace velmar::windows {

// The UTF-16 form of a UTF-8 name; empty when the name is not UTF-8.
std::wstring WideName(const std::string& utf8);
// The UTF-8 form of a UTF-16 text.
std::string Utf8Text(const std::wstring& wide);
// The errno value that stands for a Windows error code. A file that another
// program holds open (a sharing or lock violation) is EBUSY.
int ErrnoOf(unsigned long windowsError);
// Whether the name's last part is one of the names that Windows gives its
// devices in every folder (CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9,
// CONIN$, CONOUT$), in any case and with any extension ("nul.bmp",
// "C:\\pictures\\COM1.jpg"): such a name opens the device, never a file.
bool IsDeviceName(const std::wstring& name);

}  // namespace velmar::windows
