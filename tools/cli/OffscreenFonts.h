#pragma once

namespace velmar::cli {

// Qt's offscreen platform, on which velmar-cli draws SVG pictures, finds the
// system's fonts through fontconfig on Linux; on Windows it reads only one
// folder, which is made the system's Fonts folder here (unless
// QT_QPA_FONTDIR names another). Called before the application object is
// made.
void ShowSystemFontsToOffscreen();

}  // namespace velmar::cli
