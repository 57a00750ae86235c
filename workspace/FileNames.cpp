/*
 * Applies one extension rule to byte names and to Qt strings: the extension is searched only in
 * the last path component, and the save names get ".bmp" or ".plt" only when there is none. Qt
 * strings go through UTF-8 so that both forms share NameExtension. Proposed names drop the
 * directory and the old extension before adding the new one.
 */
#include "workspace/FileNames.h"

#include <QByteArray>
#include <algorithm>

namespace velmar {

std::string_view NameExtension(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  // A period before the last separator belongs to a directory, so "dir.v2/photo" has no extension.
  if (slash != std::string_view::npos && dot < slash) return {};
  return name.substr(dot);
}

QString FileExtension(const QString& name) {
  // One rule for pictures and plot files. '.', '/' and '\\' are single bytes
  // in UTF-8 and never part of another character, so the bytes give the same
  // answer as the characters.
  const QByteArray utf8 = name.toUtf8();
  const std::string_view extension =
      NameExtension(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  return QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
}

namespace {
bool sameLetters(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A to Z are folded; the second argument must already be lower case, and every
    // other byte must match exactly.
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != lower[i]) return false;
  }
  return true;
}
}  // namespace

bool IsJpegExtension(std::string_view extension) {
  return sameLetters(extension, ".jpg") || sameLetters(extension, ".jpeg");
}

bool IsPngExtension(std::string_view extension) { return sameLetters(extension, ".png"); }

std::string PictureFileName(std::string_view chosenName) {
  std::string name(chosenName);
  // A name ending in a period, such as "scan.", has the extension "." and is kept unchanged.
  if (NameExtension(chosenName).empty()) name += ".bmp";
  return name;
}

QString PictureFileName(const QString& chosenName) {
  return FileExtension(chosenName).isEmpty() ? chosenName + QStringLiteral(".bmp") : chosenName;
}

std::string PlotFileName(std::string_view chosenName) {
  std::string name(chosenName);
  if (NameExtension(chosenName).empty()) name += ".plt";
  return name;
}

namespace {
QString baseWithoutExtension(const QString& name) {
  // With no separator both searches return -1, so mid(0) keeps the whole name.
  const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  const QString last = name.mid(slash + 1);
  // Example: "C:\pics\logo.png" gives "logo"; "notes" has no extension and is kept whole.
  return last.left(last.size() - FileExtension(last).size());
}
}  // namespace

QString ProposedPictureName(const QString& currentFileName) {
  return baseWithoutExtension(currentFileName) + QStringLiteral(".bmp");
}

QString ProposedPlotName(const QString& currentFileName) {
  return baseWithoutExtension(currentFileName) + QStringLiteral(".plt");
}

}  // namespace velmar
