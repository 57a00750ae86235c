// Picture files, the plot export and the edit history commands.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/MainForm.h"
#include "job/HpglJob.h"
#include "job/PlotFile.h"
#include "workspace/FileNames.h"
#include "workspace/PictureFiles.h"

namespace velmar {

namespace {
// "*.bmp;*.jpg;..." for the formats chosen, in the order of the format list.
QString Patterns(bool savedOnly) {
  QStringList patterns;
  for (const PictureFormat& f : PictureFormats()) {
    if (savedOnly && !f.saved) continue;
    for (const char* extension : f.extensions) patterns << QStringLiteral("*.") + QLatin1String(extension);
  }
  return patterns.join(QLatin1Char(';'));
}

QString FormatFilterName(const PictureFormat& f) {
  if (f.kind == PictureKind::bmp) return QStringLiteral("Bitmap (.bmp)");
  if (f.kind == PictureKind::jpeg) return QStringLiteral("Image JPEG (.jpg, .jpeg)");
  QStringList extensions;
  for (const char* extension : f.extensions) extensions << QStringLiteral(".") + QLatin1String(extension);
  return QStringLiteral("%1 (%2)").arg(QLatin1String(f.name), extensions.join(QStringLiteral(", ")));
}

QPair<QString, QString> FormatFilter(PictureKind kind) {
  for (const PictureFormat& f : PictureFormats()) {
    if (f.kind != kind) continue;
    QStringList patterns;
    for (const char* extension : f.extensions) patterns << QStringLiteral("*.") + QLatin1String(extension);
    return {FormatFilterName(f), patterns.join(QLatin1Char(';'))};
  }
  return {};
}
}  // namespace

// The open dialog shows every kind the loader reads at once (its first
// filter, the one it opens with), then each kind alone. The save dialog
// keeps its fourth filter for the plot export.
void TMainForm::setUpFileDialogs() {
  OpenDialog.title = tr("Ouvrir une image");
  OpenDialog.filters = {{tr("Картинка"), Patterns(false)}};
  for (const PictureFormat& f : PictureFormats()) OpenDialog.filters.append(FormatFilter(f.kind));
  OpenDialog.filterIndex = 1;
  SaveDialog.title = tr("Enregistrer une image");
  SaveDialog.filters = {{tr("Картинка"), Patterns(true)}, FormatFilter(PictureKind::bmp),
                        FormatFilter(PictureKind::jpeg), {tr("HP/GL Plt"), QStringLiteral("*.plt")},
                        FormatFilter(PictureKind::png)};
  SaveDialog.filterIndex = 1;
}

void TMainForm::loadFile() {
  if (!ui_->executeOpen(this, OpenDialog)) return;
  openPicture(OpenDialog.fileName);
}

void TMainForm::openPicture(const QString& name) {
  // The menu, a dropped file and the command line all come here: each asks
  // before committed edits would be replaced.
  if (!mayDropEdits(tr("Правки картинки не сохранены. Сохранить их перед загрузкой другой картинки?"))) return;
  // Everything that can fail comes first: a file that does not load leaves
  // the picture, the history, the name and the view as they were.
  // An SVG is drawn so that one pixel is one burned line, when the
  // machine's step says how long a line is.
  ReadOptions options;
  if (const double step = printSheet->stepMm(); step > 0) options.lineMm = step * printSheet->pixelSize();
  PictureRead read = ReadPictureFile(name, options);
  Picture loaded = std::move(read.picture);
  dropPendingPreview();  // the loaded picture replaces any preview
  printSheet->setBurnPreviewShown(false);
  image->setPicture(loaded);
  HistoryList.reset(loaded);
  CommittedImage = std::move(loaded);
  CurrentFileName = name;
  const QRect bounds = image->geometry();
  ViewRect = {bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
  describeShownPicture();
  unsavedEdits_ = false;
  OpenDialog.directory = QFileInfo(name).absolutePath();
  showFileNameInTitle();
  if (!read.damage.empty()) {
    QStringList lines;
    for (const PictureDamage& d : read.damage) lines << ErrorTexts::damage(d);
    ui_->showWarning(this, QString::fromUtf8(kApplicationTitle),
                     tr("Картинка «%1» повреждена, часть её может быть шумом или серым полем:\n%2")
                         .arg(QFileInfo(name).fileName(), lines.join(QLatin1Char('\n'))));
  }
  if (!read.leftOut.empty()) {
    QStringList lines;
    for (const std::string& reference : read.leftOut) lines << QString::fromStdString(reference);
    ui_->showWarning(this, QString::fromUtf8(kApplicationTitle),
                     tr("Картинка «%1» ссылается на файлы вне себя. Программа их не открывает, эти части не "
                        "нарисованы:\n%2")
                         .arg(QFileInfo(name).fileName(), lines.join(QLatin1Char('\n'))));
  }
}

void TMainForm::showFileNameInTitle() {
  setWindowTitle(QFileInfo(CurrentFileName).fileName() + tr(" — ") + QString::fromUtf8(kWindowCaption));
}

void TMainForm::saveFile() { savePicture(); }

bool TMainForm::savePicture() {
  flushPreview();
  SaveDialog.defaultExt = QStringLiteral("bmp");
  SaveDialog.filterIndex = 1;
  SaveDialog.fileName = ProposedPictureName(CurrentFileName);
  SaveDialog.directory = saveFolder_;
  if (!ui_->executeSave(this, SaveDialog)) return false;
  const QString written = SavePictureFile(image->picture(), SaveDialog.fileName);
  unsavedEdits_ = false;
  saveFolder_ = QFileInfo(SaveDialog.fileName).absolutePath();
  setStatusText(tr("  Картинка сохранена: \"%1\", %2 на %3 точек.")
                    .arg(QDir::toNativeSeparators(QFileInfo(written).absoluteFilePath()))
                    .arg(image->picture().width())
                    .arg(image->picture().height()));
  return true;
}

void TMainForm::exportPlot() {
  if (jobBusy()) return;
  refusePastLimit();
  if (!walkView<HpglLineWriter>()) return;
  SaveDialog.defaultExt = QStringLiteral("plt");
  SaveDialog.filterIndex = 4;
  SaveDialog.fileName = ProposedPlotName(CurrentFileName);
  SaveDialog.directory = exportFolder_;
  if (!ui_->executeSave(this, SaveDialog)) return;
  const std::string written = PlotFileName(QFile::encodeName(SaveDialog.fileName).toStdString());
  WritePlotFile(*JobLines, written);
  exportFolder_ = QFileInfo(SaveDialog.fileName).absolutePath();
  setStatusText(tr("  Файл плоттера записан: \"%1\" (строк: %2).")
                    .arg(QDir::toNativeSeparators(QFileInfo(QFile::decodeName(QByteArray::fromStdString(written))).absoluteFilePath()))
                    .arg(JobLines->lineCount()));
}

// Undo, Redo and Destroy change only what the view shows; the status line
// and the sheets' figures follow it.
void TMainForm::undo() {
  flushPreview();
  if (!HistoryList.undo(image->editPicture())) return;
  image->pictureChanged();
  describeShownPicture();
}

void TMainForm::redo() {
  flushPreview();
  if (!HistoryList.redo(image->editPicture())) return;
  image->pictureChanged();
  describeShownPicture();
}

void TMainForm::applyHistory() {
  flushPreview();
  if (HistoryList.apply(image->editPicture(), CommittedImage)) {
    image->pictureChanged();
    describeShownPicture();
    unsavedEdits_ = true;
  }
}

void TMainForm::destroyHistory() {
  flushPreview();
  if (!HistoryList.destroy(image->editPicture())) return;
  image->pictureChanged();
  describeShownPicture();
}

}  // namespace velmar
