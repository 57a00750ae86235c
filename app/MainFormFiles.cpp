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
QList<QPair<QString, QString>> PictureFilters() {
  return {
      {QCoreApplication::translate("TMainForm", "Картинка"), QStringLiteral("*.bmp*;*.jpg*;*.jpeg*")},
      {QStringLiteral("Bitmap (.bmp)"), QStringLiteral("*.bmp*")},
      {QStringLiteral("Image JPEG (.jpg, .jpeg)"), QStringLiteral("*.jpg*;*.jpeg*")},
  };
}
}  // namespace

void TMainForm::setUpFileDialogs() {
  OpenDialog.title = QStringLiteral("Ouvrir une image");
  OpenDialog.filters = PictureFilters();
  OpenDialog.filterIndex = 1;
  SaveDialog.title = QStringLiteral("Enregistrer une image");
  SaveDialog.filters = PictureFilters();
  SaveDialog.filters.append({QStringLiteral("HP/GL Plt"), QStringLiteral("*.plt")});
  SaveDialog.filterIndex = 1;
}

void TMainForm::loadFile() {
  if (!ui_->executeOpen(this, OpenDialog)) return;
  openPicture(OpenDialog.fileName);
}

void TMainForm::openPicture(const QString& name) {
  // Everything that can fail comes first: a file that does not load leaves
  // the picture, the history, the name and the view as they were.
  Picture loaded = LoadPictureFile(name);
  dropPendingPreview();  // the loaded picture replaces any preview
  printSheet->setBurnPreviewShown(false);
  image->setPicture(loaded);
  HistoryList.reset(loaded);
  CommittedImage = std::move(loaded);
  CurrentFileName = name;
  const QRect bounds = image->geometry();
  ViewRect = {bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
  setStatusText(PictureStatusText(CurrentFileName, image->picture().width(), image->picture().height()));
  unsavedEdits_ = false;
  OpenDialog.directory = QFileInfo(name).absolutePath();
  showFileNameInTitle();
}

void TMainForm::showFileNameInTitle() {
  setWindowTitle(QFileInfo(CurrentFileName).fileName() + tr(" — ") + QString::fromUtf8(kWindowCaption));
}

void TMainForm::saveFile() {
  flushPreview();
  SaveDialog.defaultExt = QStringLiteral("bmp");
  SaveDialog.filterIndex = 1;
  SaveDialog.fileName = ProposedPictureName(CurrentFileName);
  SaveDialog.directory = saveFolder_;
  if (!ui_->executeSave(this, SaveDialog)) return;
  const QString written = SavePictureFile(image->picture(), SaveDialog.fileName);
  unsavedEdits_ = false;
  saveFolder_ = QFileInfo(SaveDialog.fileName).absolutePath();
  setStatusText(tr("  Картинка сохранена: \"%1\", %2 на %3 точек.")
                    .arg(QDir::toNativeSeparators(QFileInfo(written).absoluteFilePath()))
                    .arg(image->picture().width())
                    .arg(image->picture().height()));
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

void TMainForm::undo() {
  flushPreview();
  if (HistoryList.undo(image->editPicture())) image->pictureChanged();
}

void TMainForm::redo() {
  flushPreview();
  if (HistoryList.redo(image->editPicture())) image->pictureChanged();
}

void TMainForm::applyHistory() {
  flushPreview();
  if (HistoryList.apply(image->editPicture(), CommittedImage)) {
    image->pictureChanged();
    unsavedEdits_ = true;
  }
}

void TMainForm::destroyHistory() {
  flushPreview();
  if (HistoryList.destroy(image->editPicture())) image->pictureChanged();
}

}  // namespace velmar
