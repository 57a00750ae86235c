#include "link/LogFile.h"

#include <windows.h>

namespace velmar {

std::optional<LogWriteFailure> AppendToLogFile(const QString& path, const QByteArray& bytes) {
  const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()));
    const bool directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return LogWriteFailure{directory, directory ? 0 : static_cast<int>(error)};
  }
  // A pipe or a device named as the log is refused before a byte is written.
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return LogWriteFailure{true, 0};
  }
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFF;
  at.OffsetHigh = 0xFFFFFFFF;  // append
  at.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD written = 0;
  BOOL ok = ::WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), nullptr, &at);
  if (!ok && ::GetLastError() == ERROR_IO_PENDING) ok = TRUE;
  ok = ok && ::GetOverlappedResult(file, &at, &written, TRUE);
  const DWORD error = ok ? 0 : ::GetLastError();
  ::CloseHandle(at.hEvent);
  ::CloseHandle(file);
  if (!ok || written != static_cast<DWORD>(bytes.size())) return LogWriteFailure{false, static_cast<int>(error)};
  return std::nullopt;
}

}  // namespace velmar
