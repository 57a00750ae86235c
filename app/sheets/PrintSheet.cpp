#include "app/sheets/PrintSheet.h"

#include <QDoubleValidator>
#include <QHeaderView>
#include <cmath>
#include <algorithm>
#include <QLocale>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "app/Numbers.h"
#include "app/ErrorTexts.h"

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

  // The memo is a one-column table: its rows all have the height of one
  // line, so it shows a job of millions of lines at once without laying
  // out a single row (a list view laid out in one pass needed 140 ms for
  // 3.8 million lines; laid out in batches it looked empty until the
  // batches came round).
  memo_ = new QTableView;
  memo_->setObjectName(QStringLiteral("jobMemo"));
  jobModel_ = new JobListModel(memo_);
  memo_->setModel(jobModel_);
  memo_->horizontalHeader()->hide();
  memo_->horizontalHeader()->setStretchLastSection(true);
  memo_->verticalHeader()->hide();
  memo_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  memo_->verticalHeader()->setMinimumSectionSize(1);
  memo_->verticalHeader()->setDefaultSectionSize(memo_->fontMetrics().height() + 2);
  memo_->setShowGrid(false);
  memo_->setWordWrap(false);
  memo_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  memo_->setSelectionBehavior(QAbstractItemView::SelectRows);
  memo_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Long job lines are clipped at the memo's edge, not elided.
  memo_->setTextElideMode(Qt::ElideNone);

  burnPreviewBox_ = new QCheckBox(tr("Показать прожиг"));
  burnPreviewBox_->setObjectName(QStringLiteral("burnPreviewBox"));
  burnPreviewBox_->setToolTip(
      tr("Показать в окне то, что выжжет задание: картинку, прочитанную из строк задания"));
  burnPreviewBox_->setEnabled(false);
  figures_ = new QLabel;
  figures_->setObjectName(QStringLiteral("jobFigures"));
  figures_->setWordWrap(true);
  figures_->setToolTip(tr("Время на линии: байты задания на 9600 бод. Сам станок и паузы "
                                      "оператора добавляют время сверху."));
  stepEdit_ = new QLineEdit;
  stepEdit_->setObjectName(QStringLiteral("stepEdit"));
  stepEdit_->setPlaceholderText(tr("не задан"));
  stepEdit_->setToolTip(tr("Шаг станка в миллиметрах на единицу задания; тогда поле задания "
                                       "показывается и в миллиметрах"));
  auto* stepValidator = new QDoubleValidator(0.0, 1000.0, 6, stepEdit_);
  stepValidator->setNotation(QDoubleValidator::StandardNotation);
  stepEdit_->setValidator(stepValidator);
  // The origin and the limit in machine units; the mm boxes follow the
  // step and are only open while it is set.
  auto unitsBox = [](const char* name, const QString& toolTip) {
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(0, static_cast<int>(kMaxMachineCoordinate));
    box->setToolTip(toolTip);
    return box;
  };
  auto mmBox = [](const char* name) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setDecimals(2);
    box->setRange(0, 1e9);
    // No unit after the number: the row's caption says mm, and on the narrow
    // panel a suffix would cut the number short.
    box->setEnabled(false);
    return box;
  };
  const QString originTip = tr("Начало задания на станке в единицах станка: каждый отрезок сдвигается на него. "
                               "Последние строки задания и возврат в ноль остаются как есть.");
  originYBox_ = unitsBox("originYBox", originTip);
  originXBox_ = unitsBox("originXBox", originTip);
  originYMmBox_ = mmBox("originYMmBox");
  originXMmBox_ = mmBox("originXMmBox");
  const QString limitTip = tr("Предел хода станка в единицах станка; задание, которое выйдет за него, не "
                              "компилируется. 0 — предела нет.");
  limitYBox_ = unitsBox("limitYBox", limitTip);
  limitXBox_ = unitsBox("limitXBox", limitTip);
  for (QSpinBox* box : {limitYBox_, limitXBox_}) box->setSpecialValueText(tr("нет"));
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
  writedCaption_ = Caption(tr("Отправлено, байт:"), Qt::AlignLeft);
  writed_ = Caption(QStringLiteral("0"), Qt::AlignLeft);
  writed_->setObjectName(QStringLiteral("runCount"));
  progressBar_ = new QProgressBar;
  progressBar_->setObjectName(QStringLiteral("printProgress"));
  progressBar_->setRange(0, 1000);
  progressBar_->setValue(0);
  progressBar_->setFixedHeight(14);
  progressBar_->setToolTip(tr("Доля байтов задания, отданных порту"));
  // Both wait for the first print; the memo has their room until then.
  progressBar_->hide();
  progress_ = new QLabel;
  progress_->setObjectName(QStringLiteral("printFigures"));
  progress_->setWordWrap(true);
  progress_->hide();
  stale_ = new QLabel(tr("Задание от прежней картинки или настроек"));
  stale_->setObjectName(QStringLiteral("staleJob"));
  stale_->setWordWrap(true);
  stale_->setToolTip(tr("Задание сделано из прежней картинки или с другими настройками, а не из того, что на "
                        "экране. Нажмите «Компиляция», чтобы печатать то, что на экране."));
  stale_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
  stale_->hide();
  wait_ = new QLabel;
  wait_->setObjectName(QStringLiteral("printWait"));
  wait_->setWordWrap(true);
  silence_ = new QLabel;
  silence_->setObjectName(QStringLiteral("machineSilence"));
  silence_->setWordWrap(true);
  silence_->hide();
  waitBox_ = new QSpinBox;
  waitBox_->setObjectName(QStringLiteral("waitBox"));
  // The lowest value stands for the rules of Start and Pause.
  waitBox_->setRange(-1, 86400);
  waitBox_->setValue(-1);
  waitBox_->setSpecialValueText(tr("по «Старту»"));
  waitBox_->setSuffix(tr(" с"));
  waitBox_->setToolTip(tr("Сколько ждать после каждого ответа станка. «по «Старту»»: первое ожидание длится до "
                          "нажатия «Старт», и отсчитанные секунды становятся ожиданием после следующих ответов. "
                          "Число секунд: столько ждать всегда, 0 — продолжать сразу (печать без оператора)."));
  resumeButton_ = new QPushButton(tr("Продолжить…"));
  resumeButton_->setObjectName(QStringLiteral("resumeButton"));
  resumeButton_->setToolTip(tr("Продолжить остановленную печать с выбранной строки: уйдёт строка заголовка, затем "
                                           "строки с выбранной до конца"));
  resumeButton_->setEnabled(false);
  logButton_ = new QPushButton(tr("Журнал"));
  logButton_->setObjectName(QStringLiteral("logButton"));
  logButton_->setToolTip(tr("Открыть журнал печати: начало, ответы станка и конец каждой печати"));
  frameButton_ = new QPushButton(tr("Рамка"));
  frameButton_->setObjectName(QStringLiteral("frameButton"));
  frameButton_->setToolTip(tr("Провести головку по рамке вокруг прожига задания с поднятым пером, чтобы увидеть, "
                              "где ляжет картинка"));
  printButton_ = PictureButton(actions.print, QStringLiteral("printButton"), 33, 33);
  startButton_ = PictureButton(actions.start, QStringLiteral("startButton"), 33, 33);
  pauseButton_ = PictureButton(actions.pause, QStringLiteral("pauseButton"), 33, 33);
  stopButton_ = PictureButton(actions.stop, QStringLiteral("stopButton"), 33, 33);
  for (QToolButton* b : {printButton_, startButton_, pauseButton_, stopButton_}) b->setEnabled(false);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(3, 3, 3, 3);
  v->setSpacing(2);
  v->addLayout(Row({Caption(tr("Проходов:"), Qt::AlignLeft), nullptr, passesValue_}, false));
  v->addWidget(passesBar_);
  v->addLayout(Row({Caption(tr("Размер пикселя:"), Qt::AlignLeft), nullptr, pixelValue_}, false));
  v->addWidget(pixelBar_);
  v->addWidget(memo_, 1);
  v->addWidget(figures_);
  v->addWidget(stale_);
  v->addLayout(Row({Caption(tr("Шаг, мм:"), Qt::AlignLeft), stepEdit_}, false));
  // The captions above their two boxes: beside them they would be cut off on
  // the narrow panel.
  v->addWidget(Caption(tr("Начало Y, X:"), Qt::AlignLeft));
  v->addLayout(Row({originYBox_, originXBox_}, false));
  v->addLayout(Row({Caption(tr("в мм:"), Qt::AlignLeft), originYMmBox_, originXMmBox_}, false));
  v->addWidget(Caption(tr("Предел Y, X:"), Qt::AlignLeft));
  v->addLayout(Row({limitYBox_, limitXBox_}, false));
  v->addWidget(burnPreviewBox_);
  v->addLayout(Row({lineCaption_, passCaption_}));
  QHBoxLayout* jobButtons = Row({compileButton_, exportButton_});
  jobButtons->setSpacing(2);
  v->addLayout(jobButtons);
  v->addLayout(Row({Caption(tr("Состояние:"), Qt::AlignLeft), sleeps_}));
  v->addLayout(Row({writedCaption_, writed_}));
  v->addWidget(progressBar_);
  v->addWidget(progress_);
  v->addWidget(silence_);
  v->addLayout(Row({Caption(tr("Ожидание:"), Qt::AlignLeft), waitBox_}, false));
  v->addWidget(wait_);
  v->addLayout(Row({printButton_, startButton_, pauseButton_, stopButton_}));
  QHBoxLayout* runButtons = Row({resumeButton_, frameButton_, logButton_}, false);
  runButtons->setSpacing(2);
  v->addLayout(runButtons);

  connect(passesBar_, &QSlider::valueChanged, this, [this](int value) {
    passesValue_->setText(QString::number(value));
    emit settingsChanged();
  });
  connect(waitBox_, &QSpinBox::valueChanged, this, [this] { emit waitSettingChanged(waitSetting()); });
  connect(resumeButton_, &QPushButton::clicked, this, &PrintSheet::resumePressed);
  connect(logButton_, &QPushButton::clicked, this, &PrintSheet::logPressed);
  connect(frameButton_, &QPushButton::clicked, this, &PrintSheet::framePressed);
  connect(burnPreviewBox_, &QCheckBox::toggled, this, &PrintSheet::burnPreviewToggled);
  connect(stepEdit_, &QLineEdit::textChanged, this, [this] {
    writeFigures();
    showOriginInMm();
  });
  for (QSpinBox* box : {originYBox_, originXBox_}) {
    connect(box, &QSpinBox::valueChanged, this, [this] {
      showOriginInMm();
      emit settingsChanged();
    });
  }
  // Millimetres entered become whole machine units at the step.
  for (auto [mm, units] : {std::pair{originYMmBox_, originYBox_}, std::pair{originXMmBox_, originXBox_}}) {
    connect(mm, &QDoubleSpinBox::valueChanged, this, [this, units](double value) {
      const double step = stepMm();
      if (syncingOrigin_ || step <= 0) return;
      const double u = std::round(value / step);
      units->setValue(static_cast<int>(std::min(u, static_cast<double>(kMaxMachineCoordinate))));
    });
  }
  connect(memo_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { emit lineSelected(selectedLine()); });
  connect(pixelBar_, &QSlider::valueChanged, this, [this](int value) {
    pixelValue_->setText(QString::number(value));
    emit settingsChanged();
  });
}

int PrintSheet::passes() const { return passesBar_->value(); }
int PrintSheet::pixelSize() const { return pixelBar_->value(); }
void PrintSheet::setPasses(int passes) { passesBar_->setValue(passes); }
void PrintSheet::setPixelSize(int pixelSize) { pixelBar_->setValue(pixelSize); }

void PrintSheet::showJob(std::shared_ptr<const JobText> job) {
  jobModel_->setJob(std::move(job));
  memo_->scrollToTop();
}

std::optional<std::size_t> PrintSheet::selectedLine() const {
  const QModelIndex current = memo_->currentIndex();
  if (!current.isValid()) return std::nullopt;
  return static_cast<std::size_t>(current.row());
}

void PrintSheet::selectLine(std::size_t line) {
  const QModelIndex index = jobModel_->index(static_cast<int>(line), 0);
  memo_->setCurrentIndex(index);
  memo_->scrollTo(index);
}

void PrintSheet::setBurnPreviewAvailable(bool available) {
  if (!available) burnPreviewBox_->setChecked(false);
  burnPreviewBox_->setEnabled(available);
}

double PrintSheet::stepMm() const { return Numbers::readPositive(stepEdit_->text()).value_or(0); }

void PrintSheet::setStepMm(double mm) { stepEdit_->setText(mm > 0 ? Numbers::measure(mm) : QString()); }

JobOrigin PrintSheet::origin() const { return {originYBox_->value(), originXBox_->value()}; }

void PrintSheet::setOrigin(JobOrigin origin) {
  originYBox_->setValue(static_cast<int>(origin.y));
  originXBox_->setValue(static_cast<int>(origin.x));
}

MachineLimit PrintSheet::machineLimit() const { return {limitYBox_->value(), limitXBox_->value()}; }

void PrintSheet::setMachineLimit(MachineLimit limit) {
  limitYBox_->setValue(static_cast<int>(limit.y));
  limitXBox_->setValue(static_cast<int>(limit.x));
}

void PrintSheet::showOriginInMm() {
  const double step = stepMm();
  syncingOrigin_ = true;
  for (auto [mm, units] : {std::pair{originYMmBox_, originYBox_}, std::pair{originXMmBox_, originXBox_}}) {
    mm->setEnabled(step > 0);
    mm->setSingleStep(step > 0 ? step : 1);
    mm->setValue(step > 0 ? units->value() * step : 0);
  }
  syncingOrigin_ = false;
}

void PrintSheet::showFigures(std::optional<JobFigures> figures, JobExtent extent) {
  shownFigures_ = figures;
  shownExtent_ = extent;
  writeFigures();
}

void PrintSheet::writeFigures() {
  if (!shownFigures_) {
    figures_->clear();
    return;
  }
  const QLocale russian;  // the language chosen for the window
  auto n = [&](auto value) { return russian.toString(static_cast<qulonglong>(value)); };
  const JobFigures& f = *shownFigures_;
  QString extent = tr("%1 × %2 ед.").arg(n(shownExtent_.widthUnits), n(shownExtent_.heightUnits));
  if (const double mm = stepMm(); mm > 0) {
    extent += tr(" = %1 × %2 мм")
                  .arg(russian.toString(shownExtent_.widthUnits * mm, 'f', 1),
                       russian.toString(shownExtent_.heightUnits * mm, 'f', 1));
  }
  QStringList lines = {
      tr("Строк: %1, байт: %2").arg(n(f.lines), n(f.bytes)),
      tr("Ответов станка: %1").arg(n(f.handshakes)),
      tr("Отрезков: %1, прожиг: %2 ед.").arg(n(f.runs), n(f.burnLength)),
      tr("Поле: ") + extent,
      tr("На линии не меньше %1")
          .arg(QString::fromStdString(FormatDuration(WireSecondsRoundedUp(f.bytes)))),
  };
  // The whole print: the wire time and the wait each handshake will get.
  const PrintTime whole = WholePrintTime(static_cast<qint64>(WireSecondsRoundedUp(f.bytes)) * 1000, f.handshakes,
                                         nextWait_, nextWaitSeconds_);
  const QString wholeText = QString::fromStdString(FormatDuration(static_cast<std::uint64_t>(whole.ms / 1000)));
  if (whole.open) {
    lines << tr("С ожиданиями не меньше %1: ожидания до нажатия «Старт»").arg(wholeText);
  } else if (f.handshakes > 0 && nextWait_ == WaitKind::Timed) {
    lines << tr("С ожиданиями %1 (%2 × %3 с)").arg(wholeText, n(f.handshakes), n(nextWaitSeconds_));
  } else {
    lines << tr("С ожиданиями %1").arg(wholeText);
  }
  figures_->setText(lines.join(QLatin1Char('\n')));
}

void PrintSheet::setJobStale(bool stale) {
  jobStale_ = stale;
  stale_->setVisible(stale);
}

std::optional<int> PrintSheet::waitSetting() const {
  if (waitBox_->value() < 0) return std::nullopt;
  return waitBox_->value();
}

void PrintSheet::setWaitSetting(std::optional<int> seconds) { waitBox_->setValue(seconds ? *seconds : -1); }

void PrintSheet::showWait(const RunProgress& p) {
  if (p.nextWait != nextWait_ || p.nextWaitSeconds != nextWaitSeconds_) {
    nextWait_ = p.nextWait;
    nextWaitSeconds_ = p.nextWaitSeconds;
    writeFigures();
  }
  auto seconds = [](qint64 ms) { return (ms + 999) / 1000; };
  QString now;
  if (p.waitNow == WaitKind::UntilStart) {
    now = tr("Ждём: до нажатия «Старт»");
  } else if (p.waitNow == WaitKind::Timed) {
    now = tr("Ждём: ещё %1 с").arg(seconds(p.waitLeftMs));
  }
  QString next;
  switch (p.nextWait) {
    case WaitKind::UntilStart: next = tr("до нажатия «Старт»"); break;
    case WaitKind::Timed: next = tr("%1 с").arg(p.nextWaitSeconds); break;
    case WaitKind::None: next = tr("без ожидания"); break;
  }
  const QString after = tr("После ответа: %1").arg(next);
  wait_->setText(now.isEmpty() ? after : now + QLatin1Char('\n') + after);
}

void PrintSheet::setPrintable(bool printable) {
  printable_ = printable;
  applyButtons();
}

void PrintSheet::showStage(RunStage stage) {
  stage_ = stage;
  // A run takes the job that Print was enabled for.
  if (stage == RunStage::Sending) printable_ = false;
  applyButtons();
}

void PrintSheet::applyButtons() {
  const PrintButtons b = ButtonsFor(stage_, printable_);
  printButton_->setEnabled(b.print);
  startButton_->setEnabled(b.start);
  pauseButton_->setEnabled(b.pause);
  stopButton_->setEnabled(b.stop);
}

void PrintSheet::showFailure(const EComPort& error) { sleeps_->setText(tr("Сбой: %1").arg(ErrorTexts::port(error))); }

void PrintSheet::showError(const EComPort& error) { showError_(ErrorTexts::port(error)); }

void PrintSheet::logNotWritten(const QString& path, int error) {
  const QString reason = error != 0 ? ErrorTexts::systemReason(error) : tr("это не обычный файл");
  silence_->show();
  silence_->setText(tr("Журнал печати %1 не пишется (%2); печать идёт без него.").arg(path, reason));
}

void PrintSheet::showStatus(RunStatus status) {
  switch (status) {
    case RunStatus::Cleared:
      sleeps_->clear();
      break;
    case RunStatus::Working:
      sleeps_->setText(tr("Работаем!"));
      break;
    case RunStatus::Waiting:
      sleeps_->setText(tr("Ждемс!"));
      break;
    case RunStatus::HandshakeArrived:
      sleeps_->setText(tr("О! Горяченькая пошла!"));
      break;
  }
}

void PrintSheet::showCount(CountKind kind, qint64 value) {
  writed_->setText(QString::number(value));
  writedCaption_->setText(kind == CountKind::PauseSeconds ? tr("Ждём, секунд:")
                                                          : tr("Отправлено, байт:"));
}

void PrintSheet::showProgress(const RunProgress& p) {
  progressBar_->show();
  progress_->show();
  const QLocale russian;  // the language chosen for the window
  auto n = [&](auto value) { return russian.toString(static_cast<qlonglong>(value)); };
  auto clock = [](qint64 ms) { return ClockText(ms); };
  progressBar_->setValue(p.runBytes > 0 ? static_cast<int>(std::min<qint64>(1000, p.bytesHanded * 1000 / p.runBytes))
                                        : 0);
  const std::size_t lastLine = p.lineCount > 0 ? p.lineCount - 1 : 0;
  QStringList lines = {
      tr("Строка %1 из %2").arg(n(p.line), n(lastLine)),
      tr("Ответов станка: %1 из %2").arg(n(p.handshakes), n(p.handshakesTotal)),
      p.timeLeftOpen ? tr("Прошло %1, осталось не меньше %2 и ожидания до нажатия «Старт»")
                           .arg(clock(p.elapsedMs), clock(p.timeLeftMs))
                     : tr("Прошло %1, осталось %2").arg(clock(p.elapsedMs), clock(p.timeLeftMs)),
  };
  if (p.strayBytes > 0) lines << tr("Лишних байт от станка: %1").arg(n(p.strayBytes));
  if (p.stage == RunStage::Handshake) lines << tr("Станок молчит %1").arg(clock(p.silentMs));
  progress_->setText(lines.join(QLatin1Char('\n')));
  if (p.silenceTooLong) {
    silence_->show();
    silence_->setText(tr("Станок молчит уже %1 — дольше, чем обычно длится блок. Проверьте станок: печать ждёт "
                         "его ответа, ничего не отправлено и не отменено.")
                          .arg(clock(p.silentMs)));
  } else if (silence_->text().startsWith(tr("Станок молчит"))) {
    silence_->clear();
    silence_->hide();
  }
  showWait(p);
  // The memo follows the line being sent.
  if (p.stage != RunStage::Idle && printedJob_ && printedJob_ == jobModel_->job() &&
      p.line < printedJob_->lineCount())
    selectLine(p.line);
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
