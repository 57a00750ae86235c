#pragma once

#include <string>

#include "imaging/Picture.h"

namespace velmar::cli {

// Set by --accept-damaged (any verb): a damaged picture loads with a
// warning on standard error instead of being refused.
extern bool gAcceptDamaged;

// Loads the picture a verb reads. A damaged picture is refused (exit 1)
// unless --accept-damaged was given.
Picture LoadInput(const std::string& fileName);

}  // namespace velmar::cli
