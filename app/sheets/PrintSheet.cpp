/*
 * Builds the print panel and keeps it in step with the run. The widgets cover the machine choice,
 * passes and pixel size, the one-column job memo, step, origin and limit, the G-code settings and
 * the run buttons. Setters write into the widgets and getters read them back, while widget edits
 * are forwarded as settingsChanged, machineChanged, waitSettingChanged and lineSelected. A run
 * reports through showRun, which caches the progress in shown_ for applyButtons, adopts controller
 * settings, and rewrites the state, progress, silence and wait texts. Job figures arrive through
 * showFigures or showGcodeFigures, which exclude each other; writeFigures turns them into text,
 * using the next-wait kind that showWait caches and the protocol_ chosen through setProtocol.
 */
#include "app/sheets/PrintSheet.h"

#include <QDoubleValidator>
#include <QHeaderView>
#include <QScrollBar>
#include <climits>
#include <cmath>
#include <algorithm>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "app/Numbers.h"
#include "app/ErrorTexts.h"
#include "app/ProtocolWords.h"
#include "app/WindowSettings.h"

namespace velmar {

// protocol_ starts as the first machine's protocol, which matches machineBox_, since its first
// added item becomes current. This needs Machines() to be non-empty, both here and in the
// machine() fallback.
PrintSheet::PrintSheet(const Actions& actions, std::function<void(const QString&)> showError, QWidget* parent)
    : QWidget(parent), showError_(std::move(showError)), protocol_(Machines().front().protocol) {
  // The captions start at "1" because their text is only rewritten by the valueChanged lambdas
  // below, which fire only when the value changes from this starting 1.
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
  // The model is parented to the memo, so it is deleted together with the view.
  jobModel_ = new JobListModel(memo_);
  memo_->setModel(jobModel_);
  memo_->horizontalHeader()->hide();
  memo_->horizontalHeader()->setStretchLastSection(true);
  memo_->verticalHeader()->hide();
  // Fixed, equal row heights let the view place any row by arithmetic. Lowering the minimum to 1
  // keeps the header's own minimum from raising the row height set on the next line.
  memo_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  memo_->verticalHeader()->setMinimumSectionSize(1);
  memo_->verticalHeader()->setDefaultSectionSize(memo_->fontMetrics().height() + 2);
  memo_->setShowGrid(false);
  memo_->setWordWrap(false);
  memo_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Whole rows are selected, and the current row is what selectedLine reports and what
  // lineSelected emits.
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
  // The box stays disabled until setBurnPreviewAvailable(true).
  burnPreviewBox_->setEnabled(false);
  figures_ = new QLabel;
  figures_->setObjectName(QStringLiteral("jobFigures"));
  figures_->setWordWrap(true);
  stepEdit_ = new QLineEdit;
  stepEdit_->setObjectName(QStringLiteral("stepEdit"));
  stepEdit_->setPlaceholderText(tr("не задан"));
  stepEdit_->setToolTip(tr("Шаг станка в миллиметрах на единицу задания; тогда поле задания "
                                       "показывается и в миллиметрах"));
  // The validator accepts 0..1000 with up to six decimals, and standard notation rules out
  // exponent forms. stepMm still treats 0 or unreadable text as "no step".
  auto* stepValidator = new QDoubleValidator(0.0, 1000.0, 6, stepEdit_);
  stepValidator->setNotation(QDoubleValidator::StandardNotation);
  stepEdit_->setValidator(stepValidator);
  // The origin and the limit in machine units; the mm boxes follow the
  // step and are only open while it is set.
  auto unitsBox = [](const char* name, const QString& toolTip) {
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    // The cast to int means kMaxMachineCoordinate must fit an int for this range to hold.
    box->setRange(0, static_cast<int>(kMaxMachineCoordinate));
    box->setToolTip(toolTip);
    return box;
  };
  auto mmBox = [](const char* name) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setDecimals(2);
    // The mm boxes are only enabled by showOriginInMm, and only while the step is positive.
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
  // At the minimum value 0 the box shows this text instead of the number, so a limit of 0 reads as
  // "none".
  for (QSpinBox* box : {limitYBox_, limitXBox_}) box->setSpecialValueText(tr("нет"));
  lineCaption_ = Caption(QStringLiteral("0"), Qt::AlignLeft);
  passCaption_ = Caption(QStringLiteral("0"), Qt::AlignLeft);
  // The compile rewrites these captions many times a second; at a fixed
  // width they repaint without laying out the sheet again.
  lineCaption_->setFixedSize(80, lineCaption_->sizeHint().height());
  passCaption_->setFixedSize(70, passCaption_->sizeHint().height());
  machineBox_ = new QComboBox;
  machineBox_->setObjectName(QStringLiteral("machineBox"));
  for (const Machine& machine : Machines()) {
    const ProtocolWords& words = WordsFor(machine);
    // The item data is the machine key as text. machine() and setMachine(std::string_view) map
    // between it and a Machine, so keys must be unique.
    machineBox_->addItem(words.machineName(), QString::fromUtf8(machine.key.data(), static_cast<qsizetype>(machine.key.size())));
    machineBox_->setItemData(machineBox_->count() - 1, words.machineTip(), Qt::ToolTipRole);
  }
  machineBox_->setToolTip(tr("Для какого станка компилировать и печатать: каждый принимает задания своего вида"));
  // The G-code settings.
  gcodeGroup_ = new QWidget;
  gcodeGroup_->setObjectName(QStringLiteral("gcodeGroup"));
  gcodeModeBox_ = new QComboBox;
  gcodeModeBox_->setObjectName(QStringLiteral("gcodeModeBox"));
  // The mode is stored as its int value. gcodeSettings casts it back, and setGcodeSettings finds
  // the item by it.
  gcodeModeBox_->addItem(tr("вкл/выкл"), static_cast<int>(GcodeBurnMode::OnOff));
  gcodeModeBox_->addItem(tr("оттенки"), static_cast<int>(GcodeBurnMode::Gray));
  gcodeModeBox_->setToolTip(tr("Вкл/выкл: прожигаются точки, которые прожёг бы DM/PL (для двоичной картинки, с "
                               "проходами); оттенки: каждая точка с мощностью по её серому (для серой картинки)"));
  auto numberBox = [](const char* name, int min, int max, int value, const QString& tip) {
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(min, max);
    box->setValue(value);
    box->setToolTip(tip);
    return box;
  };
  // Full and high power start equal at 1000. adoptFullPower relies on that equality to keep high
  // power at full power when the controller reports another value.
  feedBox_ = numberBox("feedBox", 1, kMaxGcodeFeed, 1000, tr("Подача при прожиге, мм/мин"));
  fullPowerBox_ = numberBox("fullPowerBox", 1, kMaxGcodePower, 1000,
                            tr("Полная мощность лазера: настройка контроллера $30, при соединении берётся у него. Задание "
                               "для другой он не примет"));
  lowPowerBox_ = numberBox("lowPowerBox", 0, kMaxGcodePower, 0, tr("Мощность самого светлого серого (белое не прожигается)"));
  highPowerBox_ = numberBox("highPowerBox", 0, kMaxGcodePower, 1000, tr("Мощность чёрного и каждого прожига вкл/выкл"));
  accelBox_ = new QDoubleSpinBox;
  accelBox_->setObjectName(QStringLiteral("accelBox"));
  accelBox_->setRange(1, kMostAccelerationMmS2);
  // No decimals are shown, so showRun rounds the controller's acceleration before comparing and
  // storing it.
  accelBox_->setDecimals(0);
  accelBox_->setValue(500);
  accelBox_->setToolTip(tr("Ускорение контроллера по X, мм/с² ($120, при соединении берётся у него): для перебега и оценки "
                          "времени"));
  overscanBox_ = new QDoubleSpinBox;
  overscanBox_->setObjectName(QStringLiteral("overscanBox"));
  overscanBox_->setRange(-1, kMaxGcodeOverscanMm);
  overscanBox_->setDecimals(2);
  // -1 is the special "automatic" value. gcodeSettings and setGcodeSettings both map any negative
  // overscan to exactly -1.
  overscanBox_->setValue(-1);
  overscanBox_->setSpecialValueText(tr("сам"));
  overscanBox_->setToolTip(tr("Перебег: головка начинает и кончает каждую строку так далеко за картинкой, с "
                              "выключенным лазером. «сам»: путь разгона до подачи, v²/2a"));
  oneWayBox_ = new QCheckBox(tr("В одну сторону"));
  oneWayBox_->setObjectName(QStringLiteral("oneWayBox"));
  oneWayBox_->setToolTip(tr("Каждую строку слева направо (медленнее, но без сдвига между ходами туда и обратно)"));
  unlockButton_ = new QPushButton(tr("Снять тревогу ($X)"));
  unlockButton_->setObjectName(QStringLiteral("unlockButton"));
  unlockButton_->setToolTip(tr("Снять блокировку контроллера после тревоги ($X); положение может быть неточным"));
  homeButton_ = new QPushButton(tr("В исходную ($H)"));
  homeButton_->setObjectName(QStringLiteral("homeButton"));
  homeButton_->setToolTip(tr("Отправить головку в исходную по концевикам ($H); снимает тревогу"));
  {
    auto* g = new QVBoxLayout(gcodeGroup_);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(2);
    g->addLayout(Row({Caption(tr("Режим:"), Qt::AlignLeft), gcodeModeBox_}, false));
    g->addWidget(Caption(tr("Подача, мм/мин:"), Qt::AlignLeft));
    g->addWidget(feedBox_);
    g->addWidget(Caption(tr("Мощность $30:"), Qt::AlignLeft));
    g->addWidget(fullPowerBox_);
    g->addWidget(Caption(tr("Мощность от, до:"), Qt::AlignLeft));
    g->addLayout(Row({lowPowerBox_, highPowerBox_}, false));
    g->addWidget(Caption(tr("Ускорение $120, мм/с²:"), Qt::AlignLeft));
    g->addWidget(accelBox_);
    g->addWidget(Caption(tr("Перебег, мм:"), Qt::AlignLeft));
    g->addWidget(overscanBox_);
    g->addWidget(oneWayBox_);
  }
  // Hidden until the machine box's handler sees a G-code machine chosen. The controller group
  // below is hidden the same way, until a protocol with controller commands is chosen.
  gcodeGroup_->hide();
  controllerGroup_ = new QWidget;
  controllerGroup_->setObjectName(QStringLiteral("controllerGroup"));
  {
    auto* g = new QVBoxLayout(controllerGroup_);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(2);
    g->addWidget(unlockButton_);
    g->addWidget(homeButton_);
  }
  controllerGroup_->hide();
  compileButton_ = PictureButton(actions.compile, QStringLiteral("compileButton"), 104, 33, ButtonCaption::Text);
  exportButton_ = PictureButton(actions.exportPlot, QStringLiteral("exportButton"), 43, 33);
  sleeps_ = Caption(QString(), Qt::AlignLeft);
  sleeps_->setObjectName(QStringLiteral("runStatus"));
  writedCaption_ = Caption(tr("Отправлено, байт:"), Qt::AlignLeft);
  writed_ = Caption(QStringLiteral("0"), Qt::AlignLeft);
  writed_->setObjectName(QStringLiteral("runCount"));
  progressBar_ = new QProgressBar;
  progressBar_->setObjectName(QStringLiteral("printProgress"));
  // The bar counts in thousandths of the run's bytes. showRun computes the value as bytes on the
  // line × 1000 / run bytes.
  progressBar_->setRange(0, 1000);
  progressBar_->setValue(0);
  progressBar_->setFixedHeight(14);
  progressBar_->setToolTip(tr("Доля байтов задания, ушедших на линию"));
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
  silence_->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
  silence_->hide();
  taught_ = new QLabel;
  taught_->setObjectName(QStringLiteral("taughtWait"));
  taught_->setWordWrap(true);
  taught_->hide();
  goOnButton_ = new QPushButton(tr("Как после ответа"));
  goOnButton_->setObjectName(QStringLiteral("goOnButton"));
  goOnButton_->setToolTip(tr("Во время блока от станка пришёл лишний байт: возможно, это и был его ответ. "
                             "Продолжить печать так, как будто станок ответил"));
  goOnButton_->hide();
  waitBox_ = new QSpinBox;
  waitBox_->setObjectName(QStringLiteral("waitBox"));
  // The lowest value stands for the rules of Start and Pause.
  waitBox_->setRange(-1, kMostPrintWaitSeconds);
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
  // Disabled here, and no code in this class enables it.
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
  // applyButtons enables these from ButtonsFor(shown_, printable_) once a run is shown or
  // printability is set.
  for (QToolButton* b : {printButton_, startButton_, pauseButton_, stopButton_}) b->setEnabled(false);

  // The part that scrolls: the settings around the memo, then the texts that
  // come and go.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("printSheetBody"));
  auto* v = new QVBoxLayout(content);
  v->setContentsMargins(3, 3, 3, 3);
  v->setSpacing(2);
  v->addLayout(Row({Caption(tr("Станок:"), Qt::AlignLeft), machineBox_}, false));
  v->addLayout(Row({Caption(tr("Проходов:"), Qt::AlignLeft), nullptr, passesValue_}, false));
  v->addWidget(passesBar_);
  v->addLayout(Row({Caption(tr("Размер пикселя:"), Qt::AlignLeft), nullptr, pixelValue_}, false));
  v->addWidget(pixelBar_);
  v->addWidget(memo_, 1);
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
  // The wait after an answer is DM/PL's: a GRBL controller answers every line.
  waitRow_ = new QWidget;
  {
    QHBoxLayout* row = Row({Caption(tr("Ожидание:"), Qt::AlignLeft), waitBox_}, false);
    row->setContentsMargins(0, 0, 0, 0);
    waitRow_->setLayout(row);
  }
  v->addWidget(waitRow_);
  // Each on a row of its own: side by side their captions were cut off.
  v->addWidget(resumeButton_);
  QHBoxLayout* runButtons = Row({frameButton_, logButton_}, false);
  runButtons->setSpacing(2);
  v->addLayout(runButtons);
  // Shown for a G-code machine only, after every other setting; then the
  // controller's own commands, for a machine that has them.
  v->addWidget(gcodeGroup_);
  v->addWidget(controllerGroup_);
  // What comes and goes stands after every control, so that nothing moves
  // under the pointer when it appears.
  v->addWidget(figures_);
  v->addWidget(stale_);
  v->addWidget(wait_);
  v->addWidget(taught_);
  v->addWidget(progressBar_);
  v->addWidget(progress_);
  content->setMinimumWidth(140);
  // Only body_ scrolls; the footer built below stays outside it, so the state and the run buttons
  // remain visible.
  body_ = Scrolling(content, QStringLiteral("printSheetScroll"));

  // The part that stays: what the run does, and the buttons that steer it.
  // What comes and goes here grows upwards, away from the buttons.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(2);
  outer->addWidget(body_, 1);
  auto* footer = new QVBoxLayout;
  footer->setContentsMargins(3, 0, 3, 3);
  footer->setSpacing(2);
  auto* stateRow = Row({Caption(tr("Состояние:"), Qt::AlignLeft), sleeps_}, false);
  // The state text takes all the row's spare width, and wraps inside it.
  stateRow->setStretch(1, 1);
  sleeps_->setWordWrap(true);
  footer->addLayout(stateRow);
  footer->addWidget(silence_);
  footer->addWidget(goOnButton_);
  footer->addLayout(Row({writedCaption_, writed_}));
  footer->addLayout(Row({printButton_, startButton_, pauseButton_, stopButton_}));
  outer->addLayout(footer);

  // Tab goes through the sheet in the order it reads.
  QWidget* order[] = {machineBox_,   passesBar_,     pixelBar_,      memo_,         stepEdit_,    originYBox_,  originXBox_,
                      originYMmBox_, originXMmBox_,  limitYBox_,    limitXBox_,   burnPreviewBox_, compileButton_,
                      exportButton_, waitBox_,       resumeButton_, frameButton_, logButton_,
                      gcodeModeBox_, feedBox_,       fullPowerBox_, lowPowerBox_, highPowerBox_, accelBox_,
                      overscanBox_,  oneWayBox_,     unlockButton_, homeButton_,  goOnButton_,
                      printButton_,  startButton_,   pauseButton_,  stopButton_};
  // Each widget is chained to the next, so Tab walks the array in order. Hidden G-code and
  // controller widgets are skipped by Qt while invisible.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  // This has to come after waitRow_, wait_ and figures_ exist, since setProtocol changes their
  // visibility and text.
  setProtocol(*protocol_);

  connect(passesBar_, &QSlider::valueChanged, this, [this](int value) {
    passesValue_->setText(QString::number(value));
    emit settingsChanged();
  });
  // This emits nullopt while the box shows its "by Start" value, and the seconds otherwise.
  connect(waitBox_, &QSpinBox::valueChanged, this, [this] { emit waitSettingChanged(waitSetting()); });
  connect(resumeButton_, &QPushButton::clicked, this, &PrintSheet::resumePressed);
  connect(goOnButton_, &QPushButton::clicked, this, &PrintSheet::goOnPressed);
  connect(unlockButton_, &QPushButton::clicked, this, &PrintSheet::unlockPressed);
  connect(homeButton_, &QPushButton::clicked, this, &PrintSheet::homePressed);
  // Group visibility follows the protocol of the newly chosen machine. protocol_, used for texts
  // and button rules, changes only when setProtocol is called.
  connect(machineBox_, &QComboBox::currentIndexChanged, this, [this] {
    const MachineProtocol& chosen = *machine().protocol;
    gcodeGroup_->setVisible(chosen.jobFamily() == JobFamily::Gcode);
    controllerGroup_->setVisible(chosen.abilities().controllerCommands);
    emit machineChanged();
    emit settingsChanged();
  });
  for (QSpinBox* box : {feedBox_, fullPowerBox_, lowPowerBox_, highPowerBox_})
    connect(box, &QSpinBox::valueChanged, this, &PrintSheet::settingsChanged);
  for (QDoubleSpinBox* box : {accelBox_, overscanBox_})
    connect(box, &QDoubleSpinBox::valueChanged, this, &PrintSheet::settingsChanged);
  connect(gcodeModeBox_, &QComboBox::currentIndexChanged, this, &PrintSheet::settingsChanged);
  connect(oneWayBox_, &QCheckBox::toggled, this, &PrintSheet::settingsChanged);
  connect(logButton_, &QPushButton::clicked, this, &PrintSheet::logPressed);
  connect(frameButton_, &QPushButton::clicked, this, &PrintSheet::framePressed);
  connect(burnPreviewBox_, &QCheckBox::toggled, this, &PrintSheet::burnPreviewToggled);
  // A changed step only changes how figures and origin are shown in mm; the origin units
  // themselves stay the same, so no settingsChanged is emitted.
  connect(stepEdit_, &QLineEdit::textChanged, this, [this] {
    writeFigures();
    showOriginInMm();
  });
  for (QSpinBox* box : {originYBox_, originXBox_}) {
    // Every change to origin units, including those made from the mm boxes or by setOrigin,
    // rewrites both mm boxes and emits settingsChanged.
    connect(box, &QSpinBox::valueChanged, this, [this] {
      showOriginInMm();
      emit settingsChanged();
    });
  }
  // Millimetres entered become whole machine units at the step.
  for (auto [mm, units] : {std::pair{originYMmBox_, originYBox_}, std::pair{originXMmBox_, originXBox_}}) {
    // Example: step 0.1 and 12.34 mm entered gives round(123.4) = 123 units. The units box then
    // fires showOriginInMm, which rewrites the mm box to 12.3. syncingOrigin_ stops that rewrite
    // from feeding back here, and a step of 0 leaves the units untouched.
    connect(mm, &QDoubleSpinBox::valueChanged, this, [this, units](double value) {
      const double step = stepMm();
      if (syncingOrigin_ || step <= 0) return;
      const double u = std::round(value / step);
      units->setValue(static_cast<int>(std::min(u, static_cast<double>(kMaxMachineCoordinate))));
    });
  }
  // currentChanged also fires when selectLine moves the memo during a run, so following the sent
  // line emits lineSelected too.
  connect(memo_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { emit lineSelected(selectedLine()); });
  connect(pixelBar_, &QSlider::valueChanged, this, [this](int value) {
    pixelValue_->setText(QString::number(value));
    emit settingsChanged();
  });
}

int PrintSheet::passes() const { return passesBar_->value(); }
int PrintSheet::pixelSize() const { return pixelBar_->value(); }
// QSlider clamps the value into its range, so 0 passes become 1 and 300 become 255.
void PrintSheet::setPasses(int passes) { passesBar_->setValue(passes); }
void PrintSheet::setPixelSize(int pixelSize) { pixelBar_->setValue(pixelSize); }

// A new job always opens at its first line, whatever was scrolled to before.
void PrintSheet::showJob(std::shared_ptr<const JobText> job) {
  jobModel_->setJob(std::move(job));
  memo_->scrollToTop();
}

std::optional<std::size_t> PrintSheet::selectedLine() const {
  const QModelIndex current = memo_->currentIndex();
  if (!current.isValid()) return std::nullopt;
  // The row is the zero-based line index within the job shown in the memo.
  return static_cast<std::size_t>(current.row());
}

void PrintSheet::selectLine(std::size_t line) {
  // A line beyond the model gives an invalid index, which the view takes as no current row.
  const QModelIndex index = jobModel_->index(static_cast<int>(line), 0);
  memo_->setCurrentIndex(index);
  memo_->scrollTo(index);
}

void PrintSheet::setBurnPreviewAvailable(bool available) {
  // The box is unticked before it is disabled, so burnPreviewToggled(false) is emitted whenever a
  // ticked preview becomes unavailable.
  if (!available) burnPreviewBox_->setChecked(false);
  burnPreviewBox_->setEnabled(available);
}

// Zero, negative or unreadable text all give 0, which the rest of the sheet treats as "step not
// set".
double PrintSheet::stepMm() const { return Numbers::readPositive(stepEdit_->text()).value_or(0); }

// A non-positive step clears the text, which shows the placeholder. Either way textChanged runs
// writeFigures and showOriginInMm.
void PrintSheet::setStepMm(double mm) { stepEdit_->setText(mm > 0 ? Numbers::measure(mm) : QString()); }

JobOrigin PrintSheet::origin() const { return {originYBox_->value(), originXBox_->value()}; }

void PrintSheet::setOrigin(JobOrigin origin) {
  // The spin box clamps the value into 0..kMaxMachineCoordinate.
  originYBox_->setValue(static_cast<int>(origin.y));
  originXBox_->setValue(static_cast<int>(origin.x));
}

MachineLimit PrintSheet::machineLimit() const { return {limitYBox_->value(), limitXBox_->value()}; }

void PrintSheet::setMachineLimit(MachineLimit limit) {
  limitYBox_->setValue(static_cast<int>(limit.y));
  limitXBox_->setValue(static_cast<int>(limit.x));
}

// The guard keeps the mm boxes' valueChanged handlers from converting these programmatic values
// back into units. Example: 250 units at step 0.05 shows 12.50 mm, and the arrows then move by one
// machine unit. Without a step, the boxes show 0 and stay disabled.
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

void PrintSheet::setProtocol(const MachineProtocol& protocol) {
  // Only the address is kept, so the protocol must outlive the sheet or the next setProtocol call.
  protocol_ = &protocol;
  // The wait row and the wait text appear only for a protocol whose abilities include operator
  // waits.
  waitRow_->setVisible(protocol.abilities().operatorWaits);
  wait_->setVisible(protocol.abilities().operatorWaits);
  figures_->setToolTip(WordsFor(protocol).flowRule() + QLatin1Char(' ') +
                       tr("Время на линии: байты задания на скорости порта. Сам станок и паузы оператора добавляют "
                          "время сверху."));
  writeFigures();
}

const Machine& PrintSheet::machine() const {
  const QByteArray key = machineBox_->currentData().toString().toUtf8();
  const Machine* machine = MachineByKey(std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
  // A key that matches no machine falls back to the first machine, the same one the constructor
  // starts with.
  return machine ? *machine : Machines().front();
}

void PrintSheet::setMachine(const Machine& machine) { setMachine(machine.key); }

void PrintSheet::setMachine(std::string_view key) {
  const int index =
      machineBox_->findData(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
  // An unknown key leaves the current machine unchanged, and emits neither machineChanged nor
  // settingsChanged.
  if (index >= 0) machineBox_->setCurrentIndex(index);
}

GcodeSettings PrintSheet::gcodeSettings() const {
  GcodeSettings s;
  s.mode = static_cast<GcodeBurnMode>(gcodeModeBox_->currentData().toInt());
  s.feed = feedBox_->value();
  s.fullPower = fullPowerBox_->value();
  s.lowPower = lowPowerBox_->value();
  s.highPower = highPowerBox_->value();
  s.accelMmS2 = accelBox_->value();
  // Any negative value, including the special -1, leaves the overscan to be worked out
  // automatically.
  s.overscanMm = overscanBox_->value() < 0 ? -1 : overscanBox_->value();
  s.oneWay = oneWayBox_->isChecked();
  return s;
}

void PrintSheet::setGcodeSettings(const GcodeSettings& s) {
  gcodeModeBox_->setCurrentIndex(gcodeModeBox_->findData(static_cast<int>(s.mode)));
  feedBox_->setValue(s.feed);
  fullPowerBox_->setValue(s.fullPower);
  lowPowerBox_->setValue(s.lowPower);
  highPowerBox_->setValue(s.highPower);
  accelBox_->setValue(s.accelMmS2);
  overscanBox_->setValue(s.overscanMm < 0 ? -1 : s.overscanMm);
  oneWayBox_->setChecked(s.oneWay);
}

void PrintSheet::adoptFullPower(int fullPower) {
  // A value the full-power box cannot hold is ignored entirely, so high and low power stay
  // unchanged too.
  if (fullPower < fullPowerBox_->minimum() || fullPower > fullPowerBox_->maximum()) return;
  const int before = fullPowerBox_->value();
  fullPowerBox_->setValue(fullPower);
  // Full power stays full power; anything above the new one is cut to it.
  if (highPowerBox_->value() == before || highPowerBox_->value() > fullPower) highPowerBox_->setValue(fullPower);
  if (lowPowerBox_->value() > highPowerBox_->value()) lowPowerBox_->setValue(highPowerBox_->value());
}

void PrintSheet::showGcodeFigures(std::optional<GcodeFigures> figures) {
  // A non-empty G-code set replaces any DM/PL figures, but nullopt here leaves the DM/PL figures
  // in place.
  shownGcodeFigures_ = figures;
  if (figures) shownFigures_.reset();
  writeFigures();
}

void PrintSheet::showFigures(std::optional<JobFigures> figures, std::int64_t answers, JobExtent extent) {
  shownFigures_ = figures;
  shownAnswers_ = answers;
  shownExtent_ = extent;
  // showFigures and showGcodeFigures together keep at most one kind of figures stored, and
  // writeFigures shows the G-code kind first.
  if (figures) shownGcodeFigures_.reset();
  writeFigures();
}

void PrintSheet::writeFigures() {
  if (shownGcodeFigures_) {
    writeGcodeFigures();
    return;
  }
  // With no figures of either kind, the label is emptied.
  if (!shownFigures_) {
    figures_->clear();
    return;
  }
  auto n = [](auto value) { return Numbers::whole(static_cast<qint64>(value)); };
  const JobFigures& f = *shownFigures_;
  QString extent = tr("%1 × %2 ед.").arg(n(shownExtent_.widthUnits), n(shownExtent_.heightUnits));
  // The mm extent appears only while a step is set, which is why a step edit reruns this method.
  if (const double mm = stepMm(); mm > 0) {
    extent += tr(" = %1 × %2 мм")
                  .arg(Numbers::figure(shownExtent_.widthUnits * mm, 1),
                       Numbers::figure(shownExtent_.heightUnits * mm, 1));
  }
  // A DM/PL job's figures, at the line speed of the machine that takes it,
  // whichever machine is chosen now.
  const std::int64_t wireSeconds =
      (WireMs(static_cast<std::int64_t>(f.bytes), MachineTaking(JobFamily::Dmpl).protocol->baud()) + 999) / 1000;
  QStringList lines = {
      tr("Строк: %1, байт: %2").arg(n(f.lines), n(f.bytes)),
      tr("Ответов станка: %1").arg(n(shownAnswers_)),
      tr("Отрезков: %1, прожиг: %2 ед.").arg(n(f.runs), n(f.burnLength)),
      tr("Поле: ") + extent,
      tr("На линии не меньше %1").arg(QString::fromStdString(FormatDuration(static_cast<std::uint64_t>(wireSeconds)))),
  };
  // The whole print: the wire time and the wait each answer will get.
  const PrintTime whole = WholePrintTime(wireSeconds * 1000, shownAnswers_, nextWait_, nextWaitSeconds_);
  const QString wholeText = QString::fromStdString(FormatDuration(static_cast<std::uint64_t>(whole.ms / 1000)));
  // An open total means at least one wait lasts until Start is pressed, so only a lower bound can
  // be given.
  if (whole.open) {
    lines << tr("С ожиданиями не меньше %1: ожидания до нажатия «Старт»").arg(wholeText);
  } else if (shownAnswers_ > 0 && nextWait_ == WaitKind::Timed) {
    lines << tr("С ожиданиями %1 (%2 × %3 с)").arg(wholeText, n(shownAnswers_), n(nextWaitSeconds_));
  } else {
    lines << tr("С ожиданиями %1").arg(wholeText);
  }
  figures_->setText(lines.join(QLatin1Char('\n')));
}

// A G-code job: its lines and bytes, its burns, where it burns and where the
// head goes, and the time the controller takes to move through it.
void PrintSheet::writeGcodeFigures() {
  const GcodeFigures& f = *shownGcodeFigures_;
  auto n = [](auto value) { return Numbers::whole(static_cast<qint64>(value)); };
  auto mm = [](double value) { return Numbers::figure(value, 1); };
  // G-code box corners are integers scaled by 10^decimals: 12345 with decimals 3 is 12.345 mm
  // before mm() formats it.
  auto ticks = [&](std::int64_t value, int decimals) { return mm(static_cast<double>(value) * std::pow(10.0, -decimals)); };
  QStringList lines = {
      tr("Строк: %1, байт: %2").arg(n(f.lines), n(f.bytes)),
      tr("Прожигов: %1, длина прожига: %2 мм").arg(n(f.burns), mm(f.burnLengthMm)),
  };
  // The burn box line is left out when the figures carry no box.
  if (f.burnBox) {
    const GcodeBox& b = *f.burnBox;
    lines << tr("Прожиг: X %1…%2, Y %3…%4 мм")
                 .arg(ticks(b.xMin, b.decimals), ticks(b.xMax, b.decimals), ticks(b.yMin, b.decimals),
                      ticks(b.yMax, b.decimals));
  }
  // Both times are rounded up to whole seconds, so 0.2 s shows as 1 s rather than 0.
  lines << tr("Движение контроллера около %1, на линии не меньше %2")
               .arg(QString::fromStdString(FormatDuration(static_cast<std::uint64_t>(std::ceil(f.motionSeconds)))),
                    QString::fromStdString(FormatDuration(static_cast<std::uint64_t>(std::ceil(f.wireSeconds)))));
  figures_->setText(lines.join(QLatin1Char('\n')));
}

void PrintSheet::setJobStale(bool stale) {
  // The flag is kept next to the label's visibility; the label shows exactly while the job is
  // marked stale.
  jobStale_ = stale;
  stale_->setVisible(stale);
}

std::optional<int> PrintSheet::waitSetting() const {
  // The special lowest value means the Start rules, read as no fixed number of seconds.
  if (waitBox_->value() < 0) return std::nullopt;
  return waitBox_->value();
}

// nullopt sets -1, the "by Start" value, which emits waitSettingChanged if it differs from the
// current value.
void PrintSheet::setWaitSetting(std::optional<int> seconds) { waitBox_->setValue(seconds ? *seconds : -1); }

void PrintSheet::showWait(const RunProgress& p) {
  // The figures are rewritten only when the next-wait kind or its seconds change, since the total
  // print time in writeFigures depends on them.
  if (p.nextWait != nextWait_ || p.nextWaitSeconds != nextWaitSeconds_) {
    nextWait_ = p.nextWait;
    nextWaitSeconds_ = p.nextWaitSeconds;
    writeFigures();
  }
  // Rounds up: 1 ms left shows 1 s, 1000 ms shows 1 s, and 1001 ms shows 2 s.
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
  // With no current wait, only the "after answer" line is shown.
  wait_->setText(now.isEmpty() ? after : now + QLatin1Char('\n') + after);
  showTaughtWait(p);
}

// A Start in a counting wait teaches the wait of every later answer; the
// sheet says at once what that adds to the whole print.
void PrintSheet::showTaughtWait(const RunProgress& p) {
  // The taught note applies only while the port is held, the next wait is a positive timed one,
  // and the wait box is on "by Start". A fixed number in the box means the seconds came from the
  // setting, not from a counted wait.
  const bool taught = StateHoldsPort(p.state) && p.nextWait == WaitKind::Timed && p.nextWaitSeconds > 0 &&
                      !waitSetting().has_value();
  // The answers still to come are clamped at 0. Example: 5 s taught and 40 answers ahead adds 40 ×
  // 5 × 1000 = 200000 ms to the print.
  const std::int64_t ahead = std::max<std::int64_t>(0, p.answersTotal - p.answers);
  if (!taught || ahead == 0) {
    taught_->hide();
    taught_->clear();
    return;
  }
  taught_->setText(tr("Ожидание после ответа: %1 с, как отсчитано до «Старта». Ещё %2 ответов × %1 с добавят к "
                      "печати %3. Число секунд в «Ожидании» задаёт его иначе.")
                       .arg(Numbers::whole(p.nextWaitSeconds),
                            Numbers::whole(ahead),
                            ClockText(ahead * p.nextWaitSeconds * 1000)));
  taught_->show();
}

void PrintSheet::setPrintable(bool printable) {
  printable_ = printable;
  applyButtons();
}

void PrintSheet::applyButtons() {
  // The buttons depend on both the last progress shown and whether a job can be printed, so both
  // setters end here.
  const PrintButtons b = ButtonsFor(shown_, printable_);
  printButton_->setEnabled(b.print);
  startButton_->setEnabled(b.start);
  pauseButton_->setEnabled(b.pause);
  stopButton_->setEnabled(b.stop);
}

void PrintSheet::showError(const EComPort& error) { showError_(ErrorTexts::port(error)); }

void PrintSheet::logNotWritten(const QString& path, int error) {
  // An error code of 0 means the path exists but is not a regular file, so there is no system
  // reason to quote.
  const QString reason = error != 0 ? ErrorTexts::systemReason(error) : tr("это не обычный файл");
  // The text is kept in logTrouble_ so that showRun can show it again while the port is held, and
  // clear it after the run.
  logTrouble_ = tr("Журнал печати %1 не пишется (%2); печать идёт без него.").arg(path, reason);
  silence_->setText(logTrouble_);
  silence_->show();
}

QString PrintSheet::stateText(const RunProgress& p) const {
  auto n = [](auto value) { return Numbers::whole(static_cast<qint64>(value)); };
  auto line = [&](const std::optional<std::size_t>& l) { return l ? n(*l) : tr("нет"); };
  const QString stopStrings = WordsFor(*protocol_).stopStrings();
  // What the stop did: the steps the machine confirmed where it reports
  // them, otherwise the stop strings that went out.
  const QString stopDone = p.stopSteps.empty() ? tr("затем %1.").arg(stopStrings) : stopStepsText(p.stopSteps);
  auto answered = [&](const RunProgress& r) {
    return r.lastAnswered ? tr("Станок ответил за строки до %1.").arg(n(*r.lastAnswered))
                          : tr("Ответов станка не было.");
  };
  const ProtocolWords& words = WordsFor(*protocol_);
  switch (p.state) {
    case RunState::Idle: return {};
    case RunState::Opening: return tr("Соединение со станком…");
    case RunState::Held:
      // A controller brakes for a while after the hold and takes no resume
      // before it stands.
      if (p.resumeAwaited)
        return tr("Пауза: станок ещё тормозит. «Старт» нажат: печать продолжится, как только станок остановится");
      if (p.holdBraking) return tr("Пауза: станок тормозит. «Старт» продолжит печать после его остановки");
      return tr("Пауза: станок стоит. «Старт» — продолжить");
    case RunState::Sending: return tr("Работаем!");
    // While a block is still leaving, the run counts as working, not as waiting for an answer.
    case RunState::Awaiting: return p.blockLeaving ? tr("Работаем!") : tr("Ждём ответа станка");
    case RunState::Answered: return tr("О! Горяченькая пошла!");
    case RunState::Waiting: return tr("Ждемс!");
    case RunState::Stopping:
      if (p.stopAwaitsAnswer) {
        return tr("Остановка: ждём ответа станка на отправленный блок, потом уйдут %1. «Стоп» ещё раз — "
                  "отправить их сразу.")
            .arg(stopStrings);
      }
      return tr("Остановка: уходят %1").arg(stopStrings);
    case RunState::Finishing:
      // A non-negative closeByMs is the port-closing deadline measured from the run's start.
      // Example: closeByMs 5000 and elapsedMs 3200 give (1800 + 999) / 1000 = 2 s; a passed
      // deadline shows 0.
      if (p.closeByMs >= 0) {
        return tr("Остановка: уходит %1 байт, порт закроется не позже чем через %2 с")
            .arg(n(p.bytesPending))
            .arg(std::max<std::int64_t>(0, (p.closeByMs - p.elapsedMs + 999) / 1000));
      }
      // The stop-strings text needs both a stop request and at least one line handed to the port.
      return p.stopRequests > 0 && p.lastHanded ? tr("Остановка: уходят %1").arg(stopStrings)
                                                : tr("Уходят последние байты");
    case RunState::Ended:
      if (p.ending == RunEnding::EndNotDrained) {
        return tr("Готово не полностью: все строки отданы порту, но %1 байт не ушли на линию до закрытия порта")
            .arg(n(p.bytesPending));
      }
      return tr("Готово: ушло всё задание, %1 байт").arg(n(p.bytesHanded));
    case RunState::Stopped:
      if (p.ending == RunEnding::StopNotDrained) {
        return tr("Остановлено не полностью: после строки %1 отданы %2, но %3 байт не ушли на линию до закрытия "
                  "порта")
            .arg(line(p.lastHanded), stopStrings, n(p.bytesPending));
      }
      // Any other stopped ending is described by the lines and bytes that went out, what the stop
      // did, and the last answer.
      if (p.ending == RunEnding::ClosedWithoutStop) return tr("Прервано: порт закрыт без %1").arg(stopStrings);
      return tr("Остановлено: ушли строки до %1 (%2 байт), %3")
                 .arg(line(p.lastHanded), n(p.bytesHanded), stopDone) +
             QLatin1Char(' ') + answered(p);
    case RunState::Failed: {
      if (p.fault) {
        const QString what = words.fault(*p.fault);
        // A machine fault is described before any port failure. Its text depends on whether it
        // came before the machine started.
        if (p.fault->beforeStart())
          return tr("Станок не начал: %1.").arg(what);
        return tr("Станок остановил печать: %1; %2").arg(what, stopDone) + QLatin1Char(' ') + answered(p);
      }
      const QString what = p.failure ? ErrorTexts::port(*p.failure) : QString();
      // Without an open port or any line handed, there is no progress to report, only the failure
      // itself.
      if (!p.portOpened || !p.lastHanded) return tr("Сбой: %1").arg(what);
      return tr("Сбой: %1. Порту отданы строки до %2.").arg(what, line(p.lastHanded)) + QLatin1Char(' ') + answered(p);
    }
  }
  return {};
}

QString PrintSheet::stopStepsText(const std::vector<StepReport>& steps) const {
  const ProtocolWords& words = WordsFor(*protocol_);
  QStringList confirmed, unconfirmed;
  for (const StepReport& step : steps) {
    if (step.confirmed) confirmed << words.stopStep(step.what);
    else if (step.sent) unconfirmed << words.stopStep(step.what);
  }
  QString text = confirmed.isEmpty() ? tr("станок ничего не подтвердил из остановки.")
                                     : tr("станок подтвердил: %1.").arg(confirmed.join(QStringLiteral(", ")));
  if (!unconfirmed.isEmpty())
    text += QLatin1Char(' ') + tr("Отправлено, но станок не подтвердил: %1.").arg(unconfirmed.join(QStringLiteral(", ")));
  return text;
}

void PrintSheet::showRun(const RunProgress& p) {
  // The controller's own full power and acceleration, as soon as it has
  // reported them (a job made for another full power it refuses): the next
  // compile uses them, and a job made otherwise is marked.
  if (p.fullPower && *p.fullPower != fullPowerBox_->value()) adoptFullPower(*p.fullPower);
  if (p.acceleration && std::round(*p.acceleration) != accelBox_->value() &&
      *p.acceleration >= accelBox_->minimum() && *p.acceleration <= accelBox_->maximum())
    accelBox_->setValue(std::round(*p.acceleration));
  shown_ = p;
  // The machine is not changed under a run, nor sent commands beside it.
  const bool free = !StateHoldsPort(p.state);
  // The machine box and the controller commands are disabled for as long as StateHoldsPort is true
  // for the run's state.
  for (QWidget* w : std::initializer_list<QWidget*>{machineBox_, unlockButton_, homeButton_}) w->setEnabled(free);
  applyButtons();
  sleeps_->setText(stateText(p));
  writed_->setText(QString::number(p.count));
  // The counter means waiting seconds or bytes sent, depending on countKind, and its caption
  // follows.
  writedCaption_->setText(p.countKind == CountKind::PauseSeconds ? tr("Ждём, секунд:") : tr("Отправлено, байт:"));

  // While idle or before the port opens, the progress texts keep what they last showed; only the
  // wait text is refreshed.
  if (p.state == RunState::Idle || !p.portOpened) {
    showWait(p);
    return;
  }
  auto n = [](auto value) { return Numbers::whole(static_cast<qint64>(value)); };
  auto clock = [](qint64 ms) { return ClockText(ms); };
  if (p.runBytes > 0 || StateHoldsPort(p.state)) {
    progressBar_->show();
    progress_->show();
    const std::int64_t onLine = p.bytesHanded - p.bytesPending;
    // Example: runBytes 20000, 5000 handed and 1000 still pending gives 4000 × 1000 / 20000 = 200,
    // which is 20 % of the bar. The value is clamped to 0..1000, and a run with no bytes shows 0.
    progressBar_->setValue(p.runBytes > 0 ? static_cast<int>(std::clamp<qint64>(onLine * 1000 / p.runBytes, 0, 1000)) : 0);
    // Line numbers are zero-based, so the last line is lineCount − 1, and an empty job shows 0.
    const std::size_t lastLine = p.lineCount > 0 ? p.lineCount - 1 : 0;
    QStringList lines = {
        tr("Строка %1 из %2").arg(n(p.lastHanded.value_or(0)), n(lastLine)),
        tr("Ответов станка: %1 из %2").arg(n(p.answers), n(p.answersTotal)),
    };
    if (StateHoldsPort(p.state)) {
      lines << (p.timeLeftOpen ? tr("Прошло %1, осталось не меньше %2 и ожидания до нажатия «Старт»")
                                     .arg(clock(p.elapsedMs), clock(p.timeLeftMs))
                               : tr("Прошло %1, осталось %2").arg(clock(p.elapsedMs), clock(p.timeLeftMs)));
    } else {
      lines << tr("Заняло %1").arg(clock(p.elapsedMs));
    }
    if (p.strayBytes > 0) lines << tr("Лишних байт от станка: %1").arg(n(p.strayBytes));
    if (p.lostAnswers > 0) {
      // %n selects the plural form, so the count is cut to INT_MAX to fit the int argument.
      lines << tr("Ответы станка на %n строк(и) потерялись на линии (станок их выполнил)", nullptr,
                  static_cast<int>(std::min<std::int64_t>(p.lostAnswers, INT_MAX))) +
                   (p.lostByLine ? tr(", к строке %1").arg(n(*p.lostByLine)) : QString());
    }
    // Silent time is shown only while an answer is awaited, the block has finished leaving, and no
    // controller status has been reported.
    if ((p.state == RunState::Awaiting || p.stopAwaitsAnswer) && !p.blockLeaving && !p.machineStatus)
      lines << tr("Станок молчит %1").arg(clock(p.silentMs));
    if (p.machineStatus) {
      lines << tr("Контроллер: %1, X %2, Y %3")
                   .arg(WordsFor(*protocol_).machineState(QString::fromStdString(p.machineStatus->state)),
                        Numbers::figure(p.machineStatus->x, 2), Numbers::figure(p.machineStatus->y, 2));
    }
    progress_->setText(lines.join(QLatin1Char('\n')));
  }

  // The machine's silence, in red, under the state line; the print log's
  // trouble when there is no silence to report. Only a machine that can
  // take a stray byte for its answer is offered to go on as if it had.
  const bool mayGoOn = p.mayGoOnAsAnswered && protocol_->abilities().goOnAsAnswered;
  QString silence;
  if (p.silenceTooLong) {
    silence = tr("Станок молчит уже %1 — дольше обычного блока. Проверьте его: печать ждёт ответа, ничего не "
                 "отменено.")
                  .arg(clock(p.silentMs));
    if (mayGoOn) {
      silence += QLatin1Char(' ') + tr("Во время блока пришёл лишний байт; если это был ответ — «Как после ответа».");
    }
  }
  if (p.settingsWarning) {
    const QString warning = WordsFor(*protocol_).settingsWarning();
    silence = silence.isEmpty() ? warning : silence + QLatin1Char(' ') + warning;
  }
  // The red label shows silence or settings warnings first, then log trouble, and only while the
  // port is held. Otherwise it is hidden, and log trouble is forgotten once the port is released.
  if (!silence.isEmpty()) {
    silence_->setText(silence);
    silence_->show();
  } else if (!logTrouble_.isEmpty() && StateHoldsPort(p.state)) {
    silence_->setText(logTrouble_);
    silence_->show();
  } else {
    silence_->hide();
    silence_->clear();
    if (!StateHoldsPort(p.state)) logTrouble_.clear();
  }
  goOnButton_->setVisible(mayGoOn);
  showWait(p);
  // The memo follows the line being sent.
  if (StateHoldsPort(p.state) && printedJob_ && printedJob_ == jobModel_->job() && p.lastHanded &&
      *p.lastHanded < printedJob_->lineCount())
    selectLine(*p.lastHanded);
}

QToolButton* PrintSheet::button_(PrintButton button) const {
  // Stop, and any value not listed, falls through to the stop button.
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
