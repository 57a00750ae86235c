#include "link/SerialDrain.h"

#include <windows.h>

namespace velmar {

qint64 DeviceOutputQueued(qintptr handle) {
  if (handle == 0 || reinterpret_cast<HANDLE>(handle) == INVALID_HANDLE_VALUE) return 0;
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(reinterpret_cast<HANDLE>(handle), &errors, &status)) return 0;
  return static_cast<qint64>(status.cbOutQue);
}

bool DrainDeviceOutput(qintptr handle) { return ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0; }

qint64 DropDeviceInput(qintptr handle) {
  if (handle == 0 || reinterpret_cast<HANDLE>(handle) == INVALID_HANDLE_VALUE) return 0;
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(reinterpret_cast<HANDLE>(handle), &errors, &status)) return 0;
  ::PurgeComm(reinterpret_cast<HANDLE>(handle), PURGE_RXCLEAR);
  return static_cast<qint64>(status.cbInQue);
}

}  // namespace velmar
