#include "app/sheets/SizeSheet.h"

#include <QFormLayout>
#include <QLocale>
#include <QPalette>
#include <QVBoxLayout>
#include <cmath>

#include "app/Controls.h"
#include "workspace/EngravingSize.h"

namespace velmar {

namespace {
QString Mm(double mm) { return QLocale(QLocale::Russian).toString(mm, 'f', 2); }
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
  for (QSpinBox* b : {widthPxBox_, heightPxBox_}) b->setRange(1, 65535);
  lockBox_ = new QCheckBox(tr("Сохранять пропорции"));
  lockBox_->setObjectName(QStringLiteral("ratioLock"));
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

  connect(widthMmEdit_, &QLineEdit::textEdited, this, [this] { widthEdited(); });
  connect(heightMmEdit_, &QLineEdit::textEdited, this, [this] { heightEdited(); });
  connect(widthPxBox_, &QSpinBox::valueChanged, this, [this] { if (!updating_) widthEdited(); });
  connect(heightPxBox_, &QSpinBox::valueChanged, this, [this] { if (!updating_) heightEdited(); });
  connect(lockBox_, &QCheckBox::toggled, this, [this](bool on) { if (on) widthEdited(); });
  connect(stepEdit_, &QLineEdit::textChanged, this, [this] {
    // Refused on the spot: the field says so and nothing follows from it.
    const bool refused = !stepEdit_->text().trimmed().isEmpty() && !stepMm();
    stepEdit_->setProperty("refused", refused);
    stepHint_->setText(refused ? tr("Шаг — положительное число, например 0,025") : QString());
    stepHint_->setVisible(refused);
    QPalette palette = stepEdit_->palette();
    palette.setColor(QPalette::Base, refused ? QColor(0xff, 0xd8, 0xd8) : this->palette().color(QPalette::Base));
    stepEdit_->setPalette(palette);
    if (updating_) return;
    if (!refused) emit stepEdited();
    setPictureSize(pictureWidth_, pictureHeight_);
  });
  connect(pixelBox_, &QSpinBox::valueChanged, this, [this] {
    if (updating_) return;
    emit pixelSizeEdited();
    setPictureSize(pictureWidth_, pictureHeight_);
  });
  setPictureSize(0, 0);
}

std::optional<double> SizeSheet::stepMm() const { return ParsePositiveDecimal(stepEdit_->text()); }

void SizeSheet::setStepMm(double mm) {
  if (stepMm() && std::abs(*stepMm() - mm) < 1e-12) return;
  if (!stepMm() && mm <= 0 && !stepRefused()) return;
  updating_ = true;
  stepEdit_->setText(mm > 0 ? QLocale(QLocale::Russian).toString(mm, 'g', 6) : QString());
  updating_ = false;
  setPictureSize(pictureWidth_, pictureHeight_);
}

void SizeSheet::setPixelSize(int pixel) {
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
  updating_ = true;
  widthPxBox_->setValue(std::max(1, width));
  heightPxBox_->setValue(std::max(1, height));
  if (const auto step = stepMm(); step && width > 0) {
    const EngravingSize s = MmForPixels(width, height, pixelBox_->value(), *step);
    widthMmEdit_->setText(Mm(s.widthMm));
    heightMmEdit_->setText(Mm(s.heightMm));
  } else {
    widthMmEdit_->clear();
    heightMmEdit_->clear();
  }
  updating_ = false;
  refresh();
}

void SizeSheet::setWidthMm(double mm) {
  widthMmEdit_->setText(Mm(mm));
  widthEdited();
}

void SizeSheet::setHeightMm(double mm) {
  heightMmEdit_->setText(Mm(mm));
  heightEdited();
}

void SizeSheet::setWidthPixels(int pixels) { widthPxBox_->setValue(pixels); }

void SizeSheet::setFilter(ResampleFilter filter) { filterBox_->setCurrentIndex(filter == ResampleFilter::Nearest ? 1 : 0); }

void SizeSheet::widthEdited() {
  if (updating_) return;
  updating_ = true;
  const bool lock = lockBox_->isChecked() && pictureWidth_ > 0;
  if (stepMm()) {
    if (const auto w = ParsePositiveDecimal(widthMmEdit_->text()); w && lock) {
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
  const bool lock = lockBox_->isChecked() && pictureHeight_ > 0;
  if (stepMm()) {
    if (const auto h = ParsePositiveDecimal(heightMmEdit_->text()); h && lock) {
      widthMmEdit_->setText(Mm(KeepRatio(*h, pictureHeight_, pictureWidth_)));
    }
  } else if (lock) {
    widthPxBox_->setValue(std::max(1, static_cast<int>(std::lround(KeepRatio(heightPxBox_->value(), pictureHeight_, pictureWidth_)))));
  }
  updating_ = false;
  refresh();
}

void SizeSheet::applyEdit(Picture& picture) const {
  const auto t = target();
  if (!t || (picture.width() == t->width && picture.height() == t->height)) return;
  Picture resized;
  if (Resample(picture, resized, t->width, t->height, t->filter)) picture = std::move(resized);
}

std::optional<SizeSheet::Target> SizeSheet::target() const {
  const ResampleFilter filter = filterBox_->currentIndex() == 1 ? ResampleFilter::Nearest : ResampleFilter::Lanczos3;
  if (const auto step = stepMm()) {
    const auto w = ParsePositiveDecimal(widthMmEdit_->text());
    const auto h = ParsePositiveDecimal(heightMmEdit_->text());
    if (!w || !h) return std::nullopt;
    const auto s = PixelsForMm(*w, *h, pixelBox_->value(), *step);
    if (!s) return std::nullopt;
    return Target{s->width, s->height, filter};
  }
  return Target{widthPxBox_->value(), heightPxBox_->value(), filter};
}

// With a step the mm decide and the pixel fields show what follows; without
// one the sheet works in pixels.
void SizeSheet::refresh() {
  const auto step = stepMm();
  widthMmEdit_->setEnabled(step.has_value());
  heightMmEdit_->setEnabled(step.has_value());
  widthPxBox_->setEnabled(!step);
  heightPxBox_->setEnabled(!step);
  const auto t = target();
  if (!t) {
    result_->setText(tr("Задайте ширину и высоту в мм."));
    return;
  }
  if (step) {
    updating_ = true;
    widthPxBox_->setValue(t->width);
    heightPxBox_->setValue(t->height);
    updating_ = false;
    const EngravingSize s = MmForPixels(t->width, t->height, pixelBox_->value(), *step);
    const QLocale russian(QLocale::Russian);
    result_->setText(tr("Будет %1 × %2 точек: %3 × %4 мм, %5 линий на мм, %6 dpi")
                         .arg(t->width)
                         .arg(t->height)
                         .arg(Mm(s.widthMm), Mm(s.heightMm), russian.toString(s.linesPerMm, 'f', 2),
                              russian.toString(s.dotsPerInch, 'f', 0)));
  } else {
    result_->setText(tr("Будет %1 × %2 точек. Задайте шаг станка, чтобы считать в мм.").arg(t->width).arg(t->height));
  }
}

}  // namespace velmar
