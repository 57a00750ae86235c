#include "link/SerialDrain.h"

#include <windows.h>

namespace velmar {

qint64 DeviceOutputQueued(SerialHandle handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return 0;
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(handle, &errors, &status)) return 0;
  return status.cbOutQue;
}

// For a communications device FlushFileBuffers returns once the driver has
// put every byte on the line.
bool DrainDeviceOutput(SerialHandle handle) { return ::FlushFileBuffers(handle) != 0; }

}  // namespace velmar
