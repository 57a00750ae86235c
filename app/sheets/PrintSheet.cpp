#include "app/sheets/PrintSheet.h"

#include <QVBoxLayout>

#include "app/Controls.h"

namespace velmar {

PrintSheet::PrintSheet(const Actions& actions, std::function<void(const QString&)> showError, QWidget* parent)
    : QWidget(parent), showError_(std::move(showError)) {
  passesBar_ = HorizontalBar(1, 255, 1, 10);
  passesBar_->setObjectName(QStringLiteral("passesBar"));
  passesValue_ = Caption(QStringLiteral("1"), Qt::AlignRight);
  passesValue_->setObjectName(QStringLiteral("passesValue"));
  pixelBar_ = HorizontalBar(1, 100, 1, 10);
  pixelBar_->setObjectName(QStringLiteral("pixelBar"));
  pixelValue_ = Caption(QStringLiteral("1"), Qt::AlignRight);
  pixelValue_->setObjectName(QStringLiteral("pixelValue"));

  memo_ = new QListView;
  memo_->setObjectName(QStringLiteral("jobMemo"));
  jobModel_ = new JobListModel(memo_);
  memo_->setModel(jobModel_);
  // Every line has the same height: the view then lays out a million lines
  // in one pass (about 50 ms) without measuring them. Laid out in batches,
  // a new job only appeared after several turns of the event loop, and the
  // memo looked empty meanwhile.
  memo_->setUniformItemSizes(true);
  memo_->setLayoutMode(QListView::SinglePass);
  memo_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  memo_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo_->setTextElideMode(Qt::ElideNone);

  lineCaption_ = Caption(QStringLiteral("0"), Qt::AlignLeft);
  passCaption_ = Caption(QStringLiteral("0"), Qt::AlignLeft);
  // The compile rewrites these captions many times a second; at a fixed
  // width they repaint without laying out the sheet again.
  lineCaption_->setFixedSize(80, lineCaption_->sizeHint().height());
  passCaption_->setFixedSize(70, passCaption_->sizeHint().height());
  compileButton_ = PictureButton(actions.compile, QStringLiteral("compileButton"), 104, 33, ButtonCaption::Text);
  exportButton_ = PictureButton(actions.exportPlot, QStringLiteral("exportButton"), 43, 33);
  sleeps_ = Caption(QString(), Qt::AlignLeft);
  sleeps_->setObjectName(QStringLiteral("runStatus"));
  writed_ = Caption(QStringLiteral("0"), Qt::AlignLeft);
  writed_->setObjectName(QStringLiteral("runCount"));
  printButton_ = PictureButton(actions.print, QStringLiteral("printButton"), 33, 33);
  startButton_ = PictureButton(actions.start, QStringLiteral("startButton"), 33, 33);
  pauseButton_ = PictureButton(actions.pause, QStringLiteral("pauseButton"), 33, 33);
  stopButton_ = PictureButton(actions.stop, QStringLiteral("stopButton"), 33, 33);
  for (QToolButton* b : {printButton_, startButton_, pauseButton_, stopButton_}) b->setEnabled(false);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(3, 3, 3, 3);
  v->setSpacing(2);
  v->addLayout(Row({Caption(QStringLiteral("Проходов:"), Qt::AlignLeft), nullptr, passesValue_}, false));
  v->addWidget(passesBar_);
  v->addLayout(Row({Caption(QStringLiteral("Размер пикселя:"), Qt::AlignLeft), nullptr, pixelValue_}, false));
  v->addWidget(pixelBar_);
  v->addWidget(memo_, 1);
  v->addLayout(Row({lineCaption_, passCaption_}));
  QHBoxLayout* jobButtons = Row({compileButton_, exportButton_});
  jobButtons->setSpacing(2);
  v->addLayout(jobButtons);
  v->addLayout(Row({sleeps_, writed_}));
  v->addLayout(Row({printButton_, startButton_, pauseButton_, stopButton_}));

  connect(passesBar_, &QSlider::valueChanged, this,
          [this](int value) { passesValue_->setText(QString::number(value)); });
  connect(pixelBar_, &QSlider::valueChanged, this, [this](int value) { pixelValue_->setText(QString::number(value)); });
}

int PrintSheet::passes() const { return passesBar_->value(); }
int PrintSheet::pixelSize() const { return pixelBar_->value(); }
void PrintSheet::setPasses(int passes) { passesBar_->setValue(passes); }
void PrintSheet::setPixelSize(int pixelSize) { pixelBar_->setValue(pixelSize); }

void PrintSheet::showJob(std::shared_ptr<const JobText> job) {
  jobModel_->setJob(std::move(job));
  memo_->scrollToTop();
}

QToolButton* PrintSheet::button_(PrintButton button) const {
  switch (button) {
    case PrintButton::Print:
      return printButton_;
    case PrintButton::Start:
      return startButton_;
    case PrintButton::Pause:
      return pauseButton_;
    case PrintButton::Stop:
      break;
  }
  return stopButton_;
}

}  // namespace velmar
