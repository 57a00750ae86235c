#pragma once

#include <QCoreApplication>
#include <QString>

#include "fileio/FileError.h"
#include "link/Machines.h"
#include "link/SerialLink.h"
#include "workspace/PictureFiles.h"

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
  // A job of one family for a machine that takes the other: both named,
  // the machine by its own name when it is known.
  static QString otherMachine(JobFamily job, JobFamily machineTakes, const QString& machineName = {});
  static QString otherMachine(const JobForOtherMachine& error) { return otherMachine(error.job(), error.machine()); }
  // A kind of job in words ("DM/PL", "G-код").
  static QString jobFamily(JobFamily family);

  // Pictures: what is wrong with a file or its content (empty for a problem
  // that is no picture's), damage the loader found, a commit with nothing
  // loaded, and memory running out.
  static QString pictureReason(const FileError& error);
  static QString damage(const PictureDamage& damage);
  static QString nothingToCommit();
  static QString outOfMemory();
};

}  // namespace velmar
