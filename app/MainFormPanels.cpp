// The adjustment sheets: live previews built from the committed picture and
// the apply buttons that commit them.
#include "app/MainForm.h"
#include "imaging/Geometry.h"
#include "imaging/Resample.h"
#include "workspace/PanelRecipes.h"

namespace velmar {

// A change event only notes which sheet wants a preview; the preview itself
// is built when the event loop comes round. Change events that arrive while
// a preview is being built (a track bar dragged across a big picture) then
// cost nothing, and the one preview built next is that of the newest
// settings. Whatever reads the view picture first brings it up to date.
void TMainForm::requestPreview(PreviewKind kind) {
  pendingPreview_ = kind;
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

void TMainForm::dropPendingPreview() { pendingPreview_ = PreviewKind::None; }

void TMainForm::flushPreview() {
  const PreviewKind kind = pendingPreview_;
  pendingPreview_ = PreviewKind::None;
  if (kind == PreviewKind::None) return;
  ++previewsBuilt_;
  Picture& view = image->editPicture();
  view.assign(CommittedImage);
  switch (kind) {
    case PreviewKind::BrightnessContrast: {
      const auto v = brightnessSheet->values();
      PreviewBrightnessContrast(view, v.brightness, v.contrast);
      break;
    }
    case PreviewKind::RGB: {
      const auto v = rgbSheet->values();
      PreviewRGB(view, v.red, v.green, v.blue);
      break;
    }
    case PreviewKind::Binary:
      PreviewBinary(view, binarySheet->settings());
      break;
    case PreviewKind::Effects:
      PreviewEffects(view, effectsSheet->settings());
      break;
    case PreviewKind::Dithering: {
      const auto v = ditheringSheet->values();
      PreviewDithering(view, v.min, v.max, v.dither);
      break;
    }
    case PreviewKind::None:
      break;
  }
  image->pictureChanged();
}

void TMainForm::brightnessContrastChanged() {
  requestPreview(PreviewKind::BrightnessContrast);
  brightnessSheet->showValues();
}

void TMainForm::rgbChanged() {
  requestPreview(PreviewKind::RGB);
  rgbSheet->showValues();
}

void TMainForm::binaryChanged() {
  requestPreview(PreviewKind::Binary);
  binarySheet->showValues();
}

void TMainForm::effectsChanged() { requestPreview(PreviewKind::Effects); }

void TMainForm::ditheringChanged() {
  ditheringSheet->showValues();
  requestPreview(PreviewKind::Dithering);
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

// Each Apply commits and then puts its sheet's controls back. A control that
// really changes asks for a preview again, now on the new committed picture;
// one already at its value asks for nothing.
void TMainForm::brightnessContrastApply() {
  commitStep();
  brightnessSheet->resetAfterApply();
}

void TMainForm::rgbApply() {
  commitStep();
  rgbSheet->resetAfterApply();
}

void TMainForm::binaryApply() {
  commitStep();
  binarySheet->resetAfterApply();
}

void TMainForm::effectsApply() {
  commitStep();
  effectsSheet->resetAfterApply();
}

void TMainForm::ditheringApply() {
  commitStep();
  ditheringSheet->resetAfterApply();
}

}  // namespace velmar

namespace velmar {

// The size sheet has no preview (a resample of a big photo on every key
// would stall the window); showing it fills its fields from the committed
// picture.
void TMainForm::sizeShown() { sizeSheet->setPictureSize(CommittedImage.width(), CommittedImage.height()); }

void TMainForm::commitEdit(const std::function<void(Picture&)>& edit) {
  if (HistoryList.empty()) throw std::runtime_error("Invalid image size");
  dropPendingPreview();
  Picture& view = image->editPicture();
  view.assign(CommittedImage);
  edit(view);
  image->pictureChanged();
  commitStep();
  // The sheet on show builds its preview again on the new picture.
  sheetShown(sheets->currentIndex());
}

void TMainForm::sizeApply() {
  const auto target = sizeSheet->target();
  if (!target) return;
  commitEdit([&target](Picture& view) {
    if (view.width() == target->width && view.height() == target->height) return;
    Picture resized;
    if (Resample(view, resized, target->width, target->height, target->filter)) view = std::move(resized);
  });
  sizeSheet->setPictureSize(CommittedImage.width(), CommittedImage.height());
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
