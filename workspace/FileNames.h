#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace velmar {

// The file-name rules of the load, save and plot-export commands.

// The text from the last '.' of the name's last path component ('/' or '\'
// ends a component) to its end, the period included; empty when that
// component has no period.
std::string_view NameExtension(std::string_view name);

// The same for a name as the dialogs give it.
QString FileExtension(const QString& name);

// True for ".jpg" and ".jpeg" in any letter case.
bool IsJpegExtension(std::string_view extension);
// True for ".png" in any letter case.
bool IsPngExtension(std::string_view extension);

// The name a picture is saved under: the chosen name with ".bmp" added when
// it has no extension, otherwise the chosen name unchanged. The system's
// name (bytes) and the dialogs' name alike.
std::string PictureFileName(std::string_view chosenName);
QString PictureFileName(const QString& chosenName);

// The name a plot file is written under: the chosen name with ".plt" added
// when it has no extension, otherwise the chosen name unchanged.
std::string PlotFileName(std::string_view chosenName);

// The last path component of currentFileName without its extension, followed
// by ".bmp" (the save dialog) or ".plt" (the plot export).
QString ProposedPictureName(const QString& currentFileName);
QString ProposedPlotName(const QString& currentFileName);

}  // namespace velmar
