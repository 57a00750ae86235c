/*
 * Builds the sheet that holds grayscale, the dithers, the photo dither and the threshold. Every
 * control is connected only after it is set up, so building the sheet emits no changed.
 * Afterwards, any move emits changed, and the window answers by calling buildPreview, which
 * rereads all the controls through settings(). settings() and setSettings() convert in opposite
 * directions, with the threshold bar's value passed through FromTop255 both ways, so a settings
 * value round-trips through the controls.
 */
#include "app/sheets/BinarySheet.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "app/OperationTexts.h"
#include "workspace/PanelRecipes.h"

namespace velmar {

BinarySheet::BinarySheet(QWidget* parent) : AdjustmentSheet(parent) {
  grayScaleBox_ = new QCheckBox(tr("Оттенки серого"));
  floydSteinbergBox_ = new QCheckBox(tr("Двоичный FS"));
  matrix2x2Box_ = new QCheckBox(tr("Двоичный Matrix2x2"));
  matrix3x3Box_ = new QCheckBox(tr("Двоичный Matrix3x3"));
  matrix4x4Box_ = new QCheckBox(tr("Двоичный Matrix4x4"));
  fsMatrix4x4Box_ = new QCheckBox(tr("Двоичный FSM4x4"));
  photoDitherBox_ = new QComboBox;
  photoDitherBox_->setObjectName(QStringLiteral("photoDitherBox"));
  photoDitherBox_->setToolTip(tr("Ещё один растр для фото, после отмеченных выше"));
  // None, then the photo dither operation's choices in their order.
  photoDitherBox_->addItem(tr("Фото: нет"));
  // Index 0 is "none" and choice k of the dither operation sits at index k + 1; settings() stores
  // currentIndex as is, so the two orders must stay aligned.
  for (const std::string_view choice : OperationNamed("dither").choices)
    photoDitherBox_->addItem(OperationTexts::choice("dither", choice));
  serpentineBox_ = new QCheckBox(tr("Змейкой"));
  serpentineBox_->setObjectName(QStringLiteral("serpentineBox"));
  serpentineBox_->setToolTip(tr("Нечётные строки справа налево"));
  thresholdBox_ = new QCheckBox(tr("Двоичный"));
  auto* directionBox = new QGroupBox(tr("Двоичный"));
  // The group is parented to directionBox, which owns it. The button ids 0 and 1 are the values
  // that settings() reports as mode.
  direction_ = new QButtonGroup(directionBox);
  auto* toWhite = new QRadioButton(tr("К белому"));
  auto* toBlack = new QRadioButton(tr("К черному"));
  direction_->addButton(toWhite, 0);
  direction_->addButton(toBlack, 1);
  // This is checked before any connection exists, so the initial choice emits nothing.
  toWhite->setChecked(true);
  auto* rv = new QVBoxLayout(directionBox);
  rv->setContentsMargins(6, 2, 6, 2);
  rv->addWidget(toWhite);
  rv->addWidget(toBlack);
  const BarRange level = OperationRange("binary", 0);
  // The bar starts at 128 within the range taken from the "binary" operation's first argument.
  levelBar_ = VerticalBar(level.low, level.high, 128);
  levelBar_->setObjectName(QStringLiteral("levelBar"));
  // The label reads "0" until the window first calls showValues.
  levelValue_ = Caption(QStringLiteral("0"));
  levelValue_->setObjectName(QStringLiteral("levelValue"));

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(3, 3, 3, 3);
  for (QWidget* w : std::initializer_list<QWidget*>{grayScaleBox_, floydSteinbergBox_, matrix2x2Box_, matrix3x3Box_,
                                                     matrix4x4Box_, fsMatrix4x4Box_, photoDitherBox_, serpentineBox_,
                                                     thresholdBox_, directionBox})
    v->addWidget(w);
  // The captions show 255 above the bar and 0 below it, matching the bar's top-is-255 reading.
  v->addWidget(Caption(QStringLiteral("255")), 0, Qt::AlignHCenter);
  v->addWidget(levelBar_, 1, Qt::AlignHCenter);
  v->addWidget(Caption(QStringLiteral("0")), 0, Qt::AlignHCenter);
  v->addWidget(levelValue_, 0, Qt::AlignHCenter);
  v->addWidget(makeApplyButton());

  for (QCheckBox* c : {grayScaleBox_, floydSteinbergBox_, matrix2x2Box_, matrix3x3Box_, matrix4x4Box_,
                       fsMatrix4x4Box_, thresholdBox_})
    connect(c, &QCheckBox::toggled, this, &AdjustmentSheet::changed);
  // A direction change reports once, from the button that becomes checked.
  connect(direction_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) emit changed();
  });
  connect(levelBar_, &QSlider::valueChanged, this, &AdjustmentSheet::changed);
  connect(photoDitherBox_, &QComboBox::currentIndexChanged, this, &AdjustmentSheet::changed);
  connect(serpentineBox_, &QCheckBox::toggled, this, &AdjustmentSheet::changed);
}

BinarySettings BinarySheet::settings() const {
  BinarySettings s;
  s.grayScale = grayScaleBox_->isChecked();
  s.floydSteinberg = floydSteinbergBox_->isChecked();
  s.matrix2x2 = matrix2x2Box_->isChecked();
  s.matrix3x3 = matrix3x3Box_->isChecked();
  s.matrix4x4 = matrix4x4Box_->isChecked();
  s.fsMatrix4x4 = fsMatrix4x4Box_->isChecked();
  // 0 means no photo dither; other values are the choice's position plus one.
  s.photoDither = photoDitherBox_->currentIndex();
  s.serpentine = serpentineBox_->isChecked();
  s.binarize = thresholdBox_->isChecked();
  s.level = FromTop255(levelBar_->value());
  // checkedId gives 0 for "К белому" and 1 for "К черному".
  s.mode = direction_->checkedId();
  return s;
}

void BinarySheet::setSettings(const BinarySettings& s) {
  grayScaleBox_->setChecked(s.grayScale);
  floydSteinbergBox_->setChecked(s.floydSteinberg);
  matrix2x2Box_->setChecked(s.matrix2x2);
  matrix3x3Box_->setChecked(s.matrix3x3);
  matrix4x4Box_->setChecked(s.matrix4x4);
  fsMatrix4x4Box_->setChecked(s.fsMatrix4x4);
  photoDitherBox_->setCurrentIndex(s.photoDither);
  serpentineBox_->setChecked(s.serpentine);
  thresholdBox_->setChecked(s.binarize);
  // A mode with no button, one that is neither 0 nor 1, leaves the direction unchanged.
  if (QAbstractButton* b = direction_->button(s.mode)) b->setChecked(true);
  // The same FromTop255 mapping that settings() applies is applied here, which keeps the round
  // trip exact.
  levelBar_->setValue(FromTop255(s.level));
}

// The label uses the same mapping as settings().level, so it shows the level that is actually
// used.
void BinarySheet::showValues() { levelValue_->setText(QString::number(FromTop255(levelBar_->value()))); }

// Each of these calls emits changed when it alters a control, so a reset also leads to a new
// preview.
void BinarySheet::resetAfterApply() {
  levelBar_->setValue(255);
  grayScaleBox_->setChecked(false);
  thresholdBox_->setChecked(false);
  // Button 0 is "К белому".
  direction_->button(0)->setChecked(true);
}

// The preview always reflects the controls as they are at the moment of the call.
void BinarySheet::buildPreview(Picture& view) const { PreviewBinary(view, settings()); }

}  // namespace velmar
