/*
 * Leaves the offscreen platform's font lookup as it is, with nothing set.
 */
#include "cli/OffscreenFonts.h"

namespace velmar::cli {

void ShowSystemFontsToOffscreen() {}

}  // namespace velmar::cli
