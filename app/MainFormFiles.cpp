// Picture files, the plot export and the edit history commands.
#include <QFile>

#include "app/MainForm.h"
#include "job/HpglJob.h"
#include "job/PlotFile.h"
#include "workspace/PictureFiles.h"

namespace velmar {

namespace {
const QList<QPair<QString, QString>> kPictureFilters = {
    {QStringLiteral("Картинка"), QStringLiteral("*.bmp*;*.jpg*;*.jpeg*")},
    {QStringLiteral("Bitmap (.bmp)"), QStringLiteral("*.bmp*")},
    {QStringLiteral("Image JPEG (.jpg, .jpeg)"), QStringLiteral("*.jpg*;*.jpeg*")},
};
}  // namespace

void TMainForm::setUpFileDialogs() {
  OpenDialog.title = QStringLiteral("Ouvrir une image");
  OpenDialog.filters = kPictureFilters;
  OpenDialog.filterIndex = 1;
  SaveDialog.title = QStringLiteral("Enregistrer une image");
  SaveDialog.filters = kPictureFilters;
  SaveDialog.filters.append({QStringLiteral("HP/GL Plt"), QStringLiteral("*.plt")});
  SaveDialog.filterIndex = 1;
}

void TMainForm::loadFile() {
  if (!ui_->executeOpen(this, OpenDialog)) return;
  const QString name = OpenDialog.fileName;
  // Everything that can fail comes first: a file that does not load leaves
  // the picture, the history, the name and the view as they were.
  Picture loaded = LoadPictureFile(name);
  dropPendingPreview();  // the loaded picture replaces any preview
  image->setPicture(loaded);
  HistoryList.reset(loaded);
  CommittedImage = std::move(loaded);
  CurrentFileName = name;
  const QRect bounds = image->geometry();
  ViewRect = {bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
  setStatusText(PictureStatusText(CurrentFileName, image->picture().width(), image->picture().height()));
}

void TMainForm::saveFile() {
  flushPreview();
  SaveDialog.defaultExt = QStringLiteral("bmp");
  SaveDialog.filterIndex = 1;
  SaveDialog.fileName = ProposedPictureName(CurrentFileName);
  if (!ui_->executeSave(this, SaveDialog)) return;
  SavePictureFile(image->picture(), SaveDialog.fileName);
}

void TMainForm::exportPlot() {
  if (!walkView<HpglLineWriter>()) return;
  SaveDialog.defaultExt = QStringLiteral("plt");
  SaveDialog.filterIndex = 4;
  SaveDialog.fileName = ProposedPlotName(CurrentFileName);
  if (!ui_->executeSave(this, SaveDialog)) return;
  SavePlotFile(*JobLines, QFile::encodeName(SaveDialog.fileName).toStdString());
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
  if (HistoryList.apply(image->editPicture(), CommittedImage)) image->pictureChanged();
}

void TMainForm::destroyHistory() {
  flushPreview();
  if (HistoryList.destroy(image->editPicture())) image->pictureChanged();
}

}  // namespace velmar
