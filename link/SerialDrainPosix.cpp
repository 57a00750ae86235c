/*
 * Reads a POSIX tty's output queue with TIOCOUTQ, counting a failure or a negative count as 0, and
 * waits with tcdrain, retrying whenever a signal interrupts it.
 */
#include "link/SerialDrain.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace velmar {

qint64 DeviceOutputQueued(SerialHandle handle) {
  if (handle < 0) return 0;
  int queued = 0;
  if (::ioctl(static_cast<int>(handle), TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return queued;
}

bool DrainDeviceOutput(SerialHandle handle) {
  int drained;
  do {
    drained = ::tcdrain(static_cast<int>(handle));
  } while (drained != 0 && errno == EINTR);
  return drained == 0;
}

}  // namespace velmar
