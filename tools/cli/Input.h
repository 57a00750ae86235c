#pragma once

#include <QCoreApplication>
#include <optional>
#include <string>

#include "imaging/Picture.h"

namespace velmar::cli {

// Set by --accept-damaged (any verb): a damaged picture loads with a
// warning on standard error instead of being refused.
extern bool gAcceptDamaged;

// Loads the picture a verb reads. A damaged picture is refused (exit 1)
// unless --accept-damaged was given.
Picture LoadInput(const std::string& fileName);

// Makes `app` the application object that the serial port's notifiers need,
// unless one exists already (an SVG picture has made a GUI one); the caller
// keeps `app` for as long as the port is in use.
void MakeApplicationIfNone(std::optional<QCoreApplication>& app);

}  // namespace velmar::cli
