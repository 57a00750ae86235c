/*
 * Builds the resize sheet, where the machine step field decides whether sizes are typed in
 * millimetres or in pixels. Every edit ends in refresh, which recomputes the requested pixel count
 * and writes the result line. setPictureSize seeds the fields from the committed picture, and
 * widthEdited/heightEdited keep the ratio while the lock is on. The shared updating_ flag marks
 * changes the code makes itself, so spin-box and step signals neither loop back into the edit
 * handlers nor emit stepEdited/pixelSizeEdited. target and applyEdit both go through requested and
 * PictureSizeFits, so the result text and Apply agree.
 */
#include "app/sheets/SizeSheet.h"

#include <QFormLayout>
#include <QPalette>
#include <QVBoxLayout>
#include <cmath>

#include "app/Controls.h"
#include "app/Numbers.h"
#include "workspace/Operations.h"
#include "workspace/PictureFiles.h"

namespace velmar {

namespace {
// Millimetres in a field: written so that they read back.
QString Mm(double mm) { return Numbers::field(mm, 2); }
}  // namespace

SizeSheet::SizeSheet(QWidget* parent) : AdjustmentSheet(parent) {
  widthMmEdit_ = new QLineEdit;
  heightMmEdit_ = new QLineEdit;
  widthMmEdit_->setObjectName(QStringLiteral("widthMmEdit"));
  heightMmEdit_->setObjectName(QStringLiteral("heightMmEdit"));
  widthPxBox_ = new QSpinBox;
  heightPxBox_ = new QSpinBox;
  widthPxBox_->setObjectName(QStringLiteral("widthPxBox"));
  heightPxBox_->setObjectName(QStringLiteral("heightPxBox"));
  // Both pixel boxes share the range 1..kMaxPictureSide, so they can never show 0.
  for (QSpinBox* b : {widthPxBox_, heightPxBox_}) b->setRange(1, kMaxPictureSide);
  lockBox_ = new QCheckBox(tr("Сохранять пропорции"));
  lockBox_->setObjectName(QStringLiteral("ratioLock"));
  // The ratio lock starts on.
  lockBox_->setChecked(true);
  stepEdit_ = new QLineEdit;
  stepEdit_->setObjectName(QStringLiteral("sizeStepEdit"));
  stepEdit_->setPlaceholderText(tr("не задан"));
  stepEdit_->setToolTip(tr("Шаг станка: сколько миллиметров в одной единице задания, например 0,025"));
  pixelBox_ = new QSpinBox;
  pixelBox_->setObjectName(QStringLiteral("sizePixelBox"));
  pixelBox_->setRange(1, 100);
  pixelBox_->setToolTip(tr("Размер пикселя в единицах станка, как на листе «Печать»"));
  filterBox_ = new QComboBox;
  filterBox_->setObjectName(QStringLiteral("filterBox"));
  filterBox_->addItem(tr("Ланцош-3 (фото)"));
  filterBox_->addItem(tr("Ближайший (штрих, готовый растр)"));
  stepHint_ = Caption(QString(), Qt::AlignLeft);
  stepHint_->setWordWrap(true);
  QPalette red = stepHint_->palette();
  red.setColor(QPalette::WindowText, QColor(0xb0, 0, 0));
  stepHint_->setPalette(red);
  stepHint_->hide();
  result_ = Caption(QString(), Qt::AlignLeft);
  result_->setObjectName(QStringLiteral("sizeResult"));
  result_->setWordWrap(true);

  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(tr("Шаг, мм"), stepEdit_);
  form->addRow(QString(), stepHint_);
  form->addRow(tr("Пиксель"), pixelBox_);
  form->addRow(tr("Ширина, мм"), widthMmEdit_);
  form->addRow(tr("Высота, мм"), heightMmEdit_);
  form->addRow(tr("Ширина, точек"), widthPxBox_);
  form->addRow(tr("Высота, точек"), heightPxBox_);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(3, 3, 3, 3);
  v->addLayout(form);
  v->addWidget(lockBox_);
  v->addWidget(Caption(tr("Пересчёт:"), Qt::AlignLeft));
  v->addWidget(filterBox_);
  v->addWidget(result_);
  v->addStretch(1);
  v->addWidget(makeApplyButton());

  // textEdited fires only when the user types, not on setText, so the mm fields need no updating_
  // check. valueChanged also fires on setValue, which is why the two spin-box connections below
  // test updating_.
  connect(widthMmEdit_, &QLineEdit::textEdited, this, [this] { widthEdited(); });
  connect(heightMmEdit_, &QLineEdit::textEdited, this, [this] { heightEdited(); });
  connect(widthPxBox_, &QSpinBox::valueChanged, this, [this] { if (!updating_) widthEdited(); });
  connect(heightPxBox_, &QSpinBox::valueChanged, this, [this] { if (!updating_) heightEdited(); });
  // Turning the lock back on re-derives the height from the width at once. Turning it off changes
  // nothing.
  connect(lockBox_, &QCheckBox::toggled, this, [this](bool on) { if (on) widthEdited(); });
  connect(stepEdit_, &QLineEdit::textChanged, this, [this] {
    // Refused on the spot: the field says so and nothing follows from it.
    const bool refused = !stepEdit_->text().trimmed().isEmpty() && !stepMm();
    // stepRefused reads this property. Non-empty text that stepMm cannot read as a positive number
    // is refused, while an empty field simply means no step.
    stepEdit_->setProperty("refused", refused);
    stepHint_->setText(refused ? tr("Шаг — положительное число, например 0,025") : QString());
    stepHint_->setVisible(refused);
    QPalette palette = stepEdit_->palette();
    palette.setColor(QPalette::Base, refused ? QColor(0xff, 0xd8, 0xd8) : this->palette().color(QPalette::Base));
    stepEdit_->setPalette(palette);
    // The colouring above runs even for text set by setStepMm. Only the signal and the recount are
    // left to that caller.
    if (updating_) return;
    // A refused step emits nothing, but the sheet still recounts. With no readable step, that
    // means working in pixels.
    if (!refused) emit stepEdited();
    setPictureSize(pictureWidth_, pictureHeight_);
  });
  connect(pixelBox_, &QSpinBox::valueChanged, this, [this] {
    if (updating_) return;
    emit pixelSizeEdited();
    setPictureSize(pictureWidth_, pictureHeight_);
  });
  // Starts with no picture: the pixel boxes show 1, the mm fields are empty, and refresh writes
  // the first result line.
  setPictureSize(0, 0);
}

std::optional<double> SizeSheet::stepMm() const { return Numbers::readPositive(stepEdit_->text()); }

void SizeSheet::setStepMm(double mm) {
  // Nothing to change, so no recount, if the step already matches within 1e-12 mm, or if no step
  // is asked while the field is empty and not refused. A refused text is still cleared when mm is
  // 0 or less.
  if (stepMm() && std::abs(*stepMm() - mm) < 1e-12) return;
  if (!stepMm() && mm <= 0 && !stepRefused()) return;
  // updating_ keeps the textChanged handler from emitting stepEdited or recounting for this
  // change. The recount happens once, just below.
  updating_ = true;
  stepEdit_->setText(mm > 0 ? Numbers::measure(mm) : QString());
  updating_ = false;
  setPictureSize(pictureWidth_, pictureHeight_);
}

void SizeSheet::setPixelSize(int pixel) {
  // An equal value returns early. Otherwise updating_ keeps pixelSizeEdited from firing for the
  // program's own change.
  if (pixel == pixelBox_->value()) return;
  updating_ = true;
  pixelBox_->setValue(pixel);
  updating_ = false;
  setPictureSize(pictureWidth_, pictureHeight_);
}

// The fields start from the picture as it is: its pixels, and what they
// burn when a step is set.
void SizeSheet::setPictureSize(int width, int height) {
  pictureWidth_ = width;
  pictureHeight_ = height;
  // updating_ keeps the pixel boxes' valueChanged from reaching widthEdited/heightEdited while
  // both sides are rewritten.
  updating_ = true;
  // max(1, …) matches the boxes' minimum, so a 0 × 0 picture shows 1 × 1.
  widthPxBox_->setValue(std::max(1, width));
  heightPxBox_->setValue(std::max(1, height));
  // The mm follow from the pixels only with a readable step and a picture of positive width.
  // Otherwise both mm fields are cleared.
  if (const auto step = stepMm(); step && width > 0) {
    const EngravingSize s = MmForPixels(width, height, {.pixel = pixelBox_->value(), .stepMm = *step});
    widthMmEdit_->setText(Mm(s.widthMm));
    heightMmEdit_->setText(Mm(s.heightMm));
  } else {
    widthMmEdit_->clear();
    heightMmEdit_->clear();
  }
  updating_ = false;
  refresh();
}

// setText does not raise textEdited, so the handler is called directly, as if the value had been
// typed.
void SizeSheet::setWidthMm(double mm) {
  widthMmEdit_->setText(Mm(mm));
  widthEdited();
}

void SizeSheet::setHeightMm(double mm) {
  heightMmEdit_->setText(Mm(mm));
  heightEdited();
}

// Unlike the mm setters, this relies on valueChanged reaching widthEdited, which only happens
// while updating_ is false.
void SizeSheet::setWidthPixels(int pixels) { widthPxBox_->setValue(pixels); }

void SizeSheet::setFilter(ResampleFilter filter) { filterBox_->setCurrentIndex(filter == ResampleFilter::Nearest ? 1 : 0); }

void SizeSheet::widthEdited() {
  if (updating_) return;
  updating_ = true;
  // The ratio is kept only with the lock on and a picture of positive width. Otherwise the other
  // side stays as it is.
  const bool lock = lockBox_->isChecked() && pictureWidth_ > 0;
  // With a step, the height mm follow the width mm, and an unreadable width leaves the height
  // alone. Without a step, the height pixels follow, rounded and at least 1.
  if (stepMm()) {
    if (const auto w = Numbers::readPositive(widthMmEdit_->text()); w && lock) {
      heightMmEdit_->setText(Mm(KeepRatio(*w, pictureWidth_, pictureHeight_)));
    }
  } else if (lock) {
    heightPxBox_->setValue(std::max(1, static_cast<int>(std::lround(KeepRatio(widthPxBox_->value(), pictureWidth_, pictureHeight_)))));
  }
  updating_ = false;
  refresh();
}

void SizeSheet::heightEdited() {
  if (updating_) return;
  updating_ = true;
  // Mirrors widthEdited with width and height swapped.
  const bool lock = lockBox_->isChecked() && pictureHeight_ > 0;
  if (stepMm()) {
    if (const auto h = Numbers::readPositive(heightMmEdit_->text()); h && lock) {
      widthMmEdit_->setText(Mm(KeepRatio(*h, pictureHeight_, pictureWidth_)));
    }
  } else if (lock) {
    widthPxBox_->setValue(std::max(1, static_cast<int>(std::lround(KeepRatio(heightPxBox_->value(), pictureHeight_, pictureWidth_)))));
  }
  updating_ = false;
  refresh();
}

ResampleFilter SizeSheet::filter() const {
  return filterBox_->currentIndex() == 1 ? ResampleFilter::Nearest : ResampleFilter::Lanczos3;
}

// With a step, both mm fields must read as positive numbers, and PixelsForMm with the current
// pixel size must give a positive count. Without a step, the spin boxes are taken as they are, so
// a size is always returned.
std::optional<PixelCount> SizeSheet::requested() const {
  if (const auto step = stepMm()) {
    const auto w = Numbers::readPositive(widthMmEdit_->text());
    const auto h = Numbers::readPositive(heightMmEdit_->text());
    if (!w || !h) return std::nullopt;
    const PixelCount count = PixelsForMm(*w, *h, {.pixel = pixelBox_->value(), .stepMm = *step});
    if (!count.positive()) return std::nullopt;
    return count;
  }
  return PixelCount{widthPxBox_->value(), heightPxBox_->value()};
}

void SizeSheet::applyEdit(Picture& picture) const {
  const std::optional<PixelCount> size = requested();
  // With no readable size, Apply leaves the picture untouched instead of throwing.
  if (!size) return;
  const Operation& resize = OperationNamed("resize");
  // Checked before the operation runs, so the failure carries both the picture's current size and
  // the requested one.
  if (!PictureSizeFits(size->width, size->height)) {
    throw OperationFailed(resize, OperationResult::SizeOutOfRange, picture.width(), picture.height(), size);
  }
  OperationSettings settings;
  settings.filter = filter();
  RunOrThrow(resize, picture, {static_cast<double>(size->width), static_cast<double>(size->height)}, settings);
}

std::optional<SizeSheet::Target> SizeSheet::target() const {
  const std::optional<PixelCount> size = requested();
  // Same limit as applyEdit, so a target exists exactly when Apply would resize rather than
  // refuse.
  if (!size || !PictureSizeFits(size->width, size->height)) return std::nullopt;
  return Target{static_cast<int>(size->width), static_cast<int>(size->height), filter()};
}

// With a step the mm decide and the pixel fields show what follows; without
// one the sheet works in pixels.
void SizeSheet::refresh() {
  const auto step = stepMm();
  // Only one pair of fields is editable: mm with a step, pixels without.
  widthMmEdit_->setEnabled(step.has_value());
  heightMmEdit_->setEnabled(step.has_value());
  widthPxBox_->setEnabled(!step);
  heightPxBox_->setEnabled(!step);
  const std::optional<PixelCount> size = requested();
  // Reachable only with a step, since without one requested always returns a size.
  if (!size) {
    result_->setText(tr("Задайте ширину и высоту в мм."));
    return;
  }
  if (!PictureSizeFits(size->width, size->height)) {
    // Said before any work: such a picture could not be loaded again.
    result_->setText(tr("Это %1 × %2 точек — больше предела: не больше %3 точек и %4 на сторону.")
                         .arg(Numbers::whole(size->width), Numbers::whole(size->height),
                              Numbers::whole(kMaxPicturePixels), Numbers::whole(kMaxPictureSide)));
    return;
  }
  // requested gave a size and it fits, so target holds a value here.
  const auto t = target();
  if (step) {
    // The pixel boxes show the rounded count the mm ask for. updating_ keeps their valueChanged
    // from starting widthEdited.
    updating_ = true;
    widthPxBox_->setValue(t->width);
    heightPxBox_->setValue(t->height);
    updating_ = false;
    // The mm are recounted from the rounded pixels, so the line shows what will actually be burned
    // rather than the typed mm.
    const EngravingSize s = MmForPixels(t->width, t->height, {.pixel = pixelBox_->value(), .stepMm = *step});
    result_->setText(tr("Будет %1 × %2 точек: %3 × %4 мм, %5 линий на мм, %6 dpi")
                         .arg(t->width)
                         .arg(t->height)
                         .arg(Numbers::figure(s.widthMm, 2), Numbers::figure(s.heightMm, 2),
                              Numbers::figure(s.linesPerMm, 2), Numbers::figure(s.dotsPerInch, 0)));
  } else {
    result_->setText(tr("Будет %1 × %2 точек. Задайте шаг станка, чтобы считать в мм.").arg(t->width).arg(t->height));
  }
}

}  // namespace velmar
