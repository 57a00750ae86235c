/*
 * Points QT_QPA_FONTDIR at the Fonts folder under the Windows directory, unless the variable
 * already holds a value, so the offscreen platform finds the system's fonts.
 */
#include <QFile>
#include <QString>

#include <windows.h>

#include "cli/OffscreenFonts.h"

namespace velmar::cli {

void ShowSystemFontsToOffscreen() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) return;
  wchar_t windows[MAX_PATH];
  const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
  // Zero means the call failed, and MAX_PATH or more means the buffer was too short; either way
  // the variable is left unset.
  if (length == 0 || length >= MAX_PATH) return;
  const QString fonts = QString::fromWCharArray(windows, static_cast<qsizetype>(length)) + QStringLiteral("\\Fonts");
  qputenv("QT_QPA_FONTDIR", QFile::encodeName(fonts));
}

}  // namespace velmar::cli
