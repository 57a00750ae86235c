#pragma once

#include <QCoreApplication>
#include <QString>

#include "fileio/FileError.h"
#include "link/SerialLink.h"

namespace velmar {

// The window's words for the errors the layers below report as facts. What
// they do not know in detail keeps the layer's own (English) message.
class ErrorTexts {
  Q_DECLARE_TR_FUNCTIONS(ErrorTexts)

 public:
  static QString file(const FileError& error);
  // The system's reason for an error number, in the window's language.
  static QString systemReason(int error);

  // The serial port's failures (PortTexts.cpp). A port that does not exist
  // is named with its device.
  static QString port(const EComPort& error);
  static QString noSuchLine(const NoSuchLine& error);
};

}  // namespace velmar
