#include "link/SerialDevice.h"

#include <QFileInfo>
#include <cerrno>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/SerialLink.h"

namespace velmar {

QString DevicePathForPortName(const QString& portName) {
  if (portName.startsWith(QLatin1Char('/'))) return portName;
  if (portName.size() > 3 && portName.left(3).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0) {
    const QStringView digits = QStringView(portName).mid(3);
    bool allDigits = true;
    for (QChar c : digits) allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    const qlonglong number = allDigits ? digits.toLongLong(&ok) : 0;
    if (ok && number >= 1) return QStringLiteral("/dev/ttyS%1").arg(number - 1);
  }
  return QStringLiteral("/dev/") + portName;
}

QString RealDevicePath(const QString& portName) {
  const QString path = DevicePathForPortName(portName);
  const QString real = QFileInfo(path).canonicalFilePath();
  return real.isEmpty() ? path : real;
}

// The device's exclusive mode does not stop root, and Qt's lock file goes by
// name; this lock holds against every other opener of the device.
bool LockDevice(SerialHandle handle) { return ::flock(handle, LOCK_EX | LOCK_NB) == 0; }

// Either the user may not open the device, or someone holds it (Qt's lock
// file, or the device's exclusive mode).
std::optional<PortAccess> RefusedAccess(const QString& devicePath) {
  const QByteArray path = devicePath.toLocal8Bit();
  if (::access(path.constData(), R_OK | W_OK) == 0 || (errno != EACCES && errno != EPERM)) return std::nullopt;
  struct stat info {};
  if (::stat(path.constData(), &info) != 0) return std::nullopt;
  const group* owner = ::getgrgid(info.st_gid);
  return PortAccess{static_cast<unsigned>(info.st_mode & 07777),
                    owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(info.st_gid)};
}

}  // namespace velmar
