// The adjustment sheets: live previews built from the committed picture and
// the apply buttons that commit them.
#include "app/MainForm.h"

#include <QScrollArea>
#include "imaging/Geometry.h"
#include "imaging/Resample.h"
#include "workspace/PanelRecipes.h"

namespace velmar {

// A change event only notes which sheet wants a preview; the preview itself
// is built when the event loop comes round. Change events that arrive while
// a preview is being built (a track bar dragged across a big picture) then
// cost nothing, and the one preview built next is that of the newest
// settings. Whatever reads the view picture first brings it up to date.
void TMainForm::requestPreview(AdjustmentSheet* sheet) {
  pendingPreview_ = sheet;
  if (previewPosted_) return;
  previewPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        previewPosted_ = false;
        guarded([this] { flushPreview(); });
      },
      Qt::QueuedConnection);
}

void TMainForm::dropPendingPreview() { pendingPreview_ = nullptr; }

void TMainForm::flushPreview() {
  AdjustmentSheet* sheet = pendingPreview_;
  pendingPreview_ = nullptr;
  if (sheet == nullptr) return;
  ++previewsBuilt_;
  Picture& view = image->editPicture();
  view.assign(CommittedImage);
  sheet->buildPreview(view);
  image->pictureChanged();
}

AdjustmentSheet* TMainForm::adjustmentSheetAt(int index) const {
  QWidget* page = sheets->widget(index);
  if (auto* area = qobject_cast<QScrollArea*>(page)) page = area->widget();
  return qobject_cast<AdjustmentSheet*>(page);
}

QList<AdjustmentSheet*> TMainForm::adjustmentSheets() const {
  QList<AdjustmentSheet*> list;
  for (int i = 0; i < sheets->count(); ++i) {
    if (auto* sheet = adjustmentSheetAt(i)) list << sheet;
  }
  return list;
}

void TMainForm::sheetControlChanged(AdjustmentSheet* sheet) {
  if (sheet->hasPreview()) requestPreview(sheet);
  sheet->showValues();
}

void TMainForm::sheetChanging() {
  // The burn preview belongs to the print sheet.
  printSheet->setBurnPreviewShown(false);
  dropPendingPreview();
  image->setPicture(CommittedImage);
}

// The commit step shared by the apply buttons: the view picture becomes the
// committed picture and a new last entry of the history. It fails, changing
// nothing, while no picture is loaded.
void TMainForm::commitStep() {
  flushPreview();
  HistoryList.commit(image->picture(), CommittedImage);
  unsavedEdits_ = true;
}

// Each Apply commits (the preview, or the sheet's own edit of the committed
// picture) and then puts its sheet's controls back. A control that really
// changes asks for a preview again, now on the new committed picture; one
// already at its value asks for nothing.
void TMainForm::sheetApply(AdjustmentSheet* sheet) {
  if (sheet->editsOnApply()) {
    commitEdit([sheet](Picture& picture) { sheet->applyEdit(picture); });
  } else {
    commitStep();
  }
  sheet->resetAfterApply();
  sheet->showing(CommittedImage);
}

}  // namespace velmar

namespace velmar {

void TMainForm::commitEdit(const std::function<void(Picture&)>& edit) {
  if (HistoryList.empty()) throw NothingToCommit();
  dropPendingPreview();
  Picture& view = image->editPicture();
  view.assign(CommittedImage);
  edit(view);
  image->pictureChanged();
  commitStep();
  // The sheet on show builds its preview again on the new picture.
  sheetShown(sheets->currentIndex());
}

bool TMainForm::cropTo(int x, int y, int width, int height) {
  if (!CropFits(CommittedImage, x, y, width, height)) return false;
  commitEdit([&](Picture& view) { Crop(view, x, y, width, height); });
  return true;
}

void TMainForm::cropAsked() {
  if (CommittedImage.empty()) return;
  const QString caption = tr("Обрезать");
  const int w = CommittedImage.width(), h = CommittedImage.height();
  const auto x = ui_->askNumber(this, caption, tr("Левый край, точек:"), 0, 0, w - 1);
  if (!x) return;
  const auto y = ui_->askNumber(this, caption, tr("Верхний край, точек:"), 0, 0, h - 1);
  if (!y) return;
  const auto cw = ui_->askNumber(this, caption, tr("Ширина, точек:"), w - *x, 1, w - *x);
  if (!cw) return;
  const auto ch = ui_->askNumber(this, caption, tr("Высота, точек:"), h - *y, 1, h - *y);
  if (!ch) return;
  cropTo(*x, *y, *cw, *ch);
}

}  // namespace velmar
