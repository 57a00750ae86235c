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
  shownIsWorking_ = true;  // a preview is built on the working picture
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
  shownIsWorking_ = true;
}

// The commit step shared by the apply buttons: the view picture becomes the
// committed picture and a new last entry of the history. It fails, changing
// nothing, while no picture is loaded. A view that equals the working
// picture adds no step: the history holds changes, not presses of a button.
bool TMainForm::commitStep() {
  flushPreview();
  if (!HistoryList.empty() && image->picture() == CommittedImage) {
    setStatusText(tr("  Картинка не изменилась: шаг в историю не добавлен."));
    return false;
  }
  HistoryList.commit(image->picture(), CommittedImage);
  unsavedEdits_ = true;
  return true;
}

// Each Apply commits (the preview, or the sheet's own edit of the committed
// picture) and then puts its sheet's controls back. A control that really
// changes asks for a preview again, now on the new committed picture; one
// already at its value asks for nothing.
void TMainForm::sheetApply(AdjustmentSheet* sheet) {
  if (sheet->editsOnApply()) {
    commitEdit([sheet](Picture& picture) { sheet->applyEdit(picture); });
  } else if (commitStep()) {
    describeShownPicture();
  }
  sheet->resetAfterApply();
  sheet->showing(image->picture());
}

// An edit works on the working picture (the committed one), also while
// Undo shows an earlier step; the view then shows the result, and the
// status line says where the edit went.
void TMainForm::commitEdit(const std::function<void(Picture&)>& edit) {
  if (HistoryList.empty()) throw NothingToCommit();
  const bool earlierStepShown = !shownIsWorking_;
  const int shownStep = HistoryList.index();
  dropPendingPreview();
  // The view's storage is reused: a fresh picture costs its first touch.
  Picture& view = image->editPicture();
  view.assign(CommittedImage);
  edit(view);
  if (view == CommittedImage) {
    if (earlierStepShown) HistoryList.read(shownStep, view);
    image->pictureChanged();
    setStatusText(tr("  Картинка не изменилась: шаг в историю не добавлен."));
    if (!earlierStepShown) sheetShown(sheets->currentIndex());
    return;
  }
  image->pictureChanged();
  commitStep();
  describeShownPicture();
  if (earlierStepShown) {
    setStatusText(tr("  Правка применена к рабочей картинке, а не к показанному шагу %1: теперь %2 на %3 точек, "
                     "шаг %4 из %5.")
                      .arg(shownStep + 1)
                      .arg(image->picture().width())
                      .arg(image->picture().height())
                      .arg(HistoryList.index() + 1)
                      .arg(HistoryList.count()));
  }
  // The sheet on show builds its preview again on the new picture.
  sheetShown(sheets->currentIndex());
}

void TMainForm::describeShownPicture() {
  const Picture& shown = image->picture();
  shownIsWorking_ = shown == CommittedImage;
  if (!HistoryList.empty()) {
    // Plain decimal numbers, whatever the language's grouping.
    setStatusText(tr("  \"%1\", %2 на %3 точек.")
                      .arg(CurrentFileName, QString::number(shown.width()), QString::number(shown.height())));
  }
  for (AdjustmentSheet* sheet : adjustmentSheets()) sheet->describe(shown);
}

bool TMainForm::cropTo(int x, int y, int width, int height) {
  if (!CropFits(CommittedImage, x, y, width, height)) return false;
  const OperationArguments arguments = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                                        static_cast<double>(height)};
  commitEdit([&](Picture& view) { RunOrThrow(OperationNamed("crop"), view, arguments); });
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
