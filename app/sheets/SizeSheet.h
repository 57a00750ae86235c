#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <optional>

#include "app/sheets/AdjustmentSheet.h"
#include "imaging/Resample.h"
#include "workspace/EngravingSize.h"

namespace velmar {

// "Размер": the engraving's size in mm (or in pixels while no machine step
// is set), the machine step and the pixel size it follows from, and the
// resampling method. Apply resamples the picture to the pixels shown.
class SizeSheet : public AdjustmentSheet {
  Q_OBJECT

 public:
  explicit SizeSheet(QWidget* parent = nullptr);

  // The picture the sizes start from (the committed one).
  void setPictureSize(int width, int height);

  // The step typed here (nothing: none, or not a positive number).
  std::optional<double> stepMm() const;
  void setStepMm(double mm);  // 0: none
  int pixelSize() const { return pixelBox_->value(); }
  void setPixelSize(int pixel);

  // Typing the size.
  void setWidthMm(double mm);
  void setHeightMm(double mm);
  void setWidthPixels(int pixels);
  void setRatioLocked(bool locked) { lockBox_->setChecked(locked); }
  void setFilter(ResampleFilter filter);

  // What Apply makes of the picture; nothing when the fields say no size or
  // one beyond the picture limit (PictureSizeFits).
  struct Target {
    int width = 0;
    int height = 0;
    ResampleFilter filter = ResampleFilter::Lanczos3;
  };
  std::optional<Target> target() const;
  QString resultText() const { return result_->text(); }

  bool hasPreview() const override { return false; }
  void showing(const Picture& picture) override { setPictureSize(picture.width(), picture.height()); }
  void describe(const Picture& shown) override { setPictureSize(shown.width(), shown.height()); }
  // Apply resamples the working picture to the target through the list of
  // operations; a size beyond the limit is refused before any work
  // (OperationFailed).
  bool editsOnApply() const override { return true; }
  void applyEdit(Picture& picture) const override;
  bool stepRefused() const { return stepEdit_->property("refused").toBool(); }

 signals:
  // The operator changed the step or the pixel size here.
  void stepEdited();
  void pixelSizeEdited();

 private:
  void widthEdited();
  void heightEdited();
  void refresh();
  // The pixels the fields ask for, whether or not they fit the limit.
  std::optional<PixelCount> requested() const;
  ResampleFilter filter() const;

  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
  bool updating_ = false;
  QLineEdit* widthMmEdit_;
  QLineEdit* heightMmEdit_;
  QSpinBox* widthPxBox_;
  QSpinBox* heightPxBox_;
  QCheckBox* lockBox_;
  QLineEdit* stepEdit_;
  QSpinBox* pixelBox_;
  QComboBox* filterBox_;
  QLabel* stepHint_;
  QLabel* result_;
};

}  // namespace velmar
