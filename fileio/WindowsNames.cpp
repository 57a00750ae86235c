/*
 * Converts names between UTF-8 and the UTF-16 that Windows calls take, maps Windows error codes
 * onto errno values, and recognises reserved device names. Each conversion asks the system for the
 * needed length first, then converts into a buffer of that size; a failure gives an empty string.
 * The error map sends every code it does not list to EIO.
 */
#include "fileio/WindowsNames.h"

#include <cerrno>
#include <cwctype>

#include <windows.h>

namespace velmar::windows {

std::wstring WideName(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call, with no buffer, returns the UTF-16 length; MB_ERR_INVALID_CHARS makes it
  // return 0 on bytes that are not UTF-8, which gives the empty result.
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8Text(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The same sizing call as in WideName, here counting UTF-8 bytes; a result of 0 or less means
  // failure.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

int ErrnoOf(unsigned long windowsError) {
  switch (windowsError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

bool IsDeviceName(const std::wstring& name) {
  // The separators are backslash, slash and the drive colon, so "C:\\pictures\\COM1.jpg" leaves
  // "COM1.jpg" and "C:nul" leaves "nul".
  const std::size_t slash = name.find_last_of(L"\\/:");
  std::wstring base = name.substr(slash == std::wstring::npos ? 0 : slash + 1);
  // The extension and trailing blanks do not count.
  base = base.substr(0, base.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(::towupper(c));
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (base == device) return true;
  // COM0, LPT0 and longer names such as COM10 are not taken as devices here.
  if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
    const wchar_t n = base[3];
    // COM1..COM9 and the superscript digits Windows reserves as well.
    return (n >= L'1' && n <= L'9') || n == L'\u00B9' || n == L'\u00B2' || n == L'\u00B3';
  }
  return false;
}

}  // namespace velmar::windows
