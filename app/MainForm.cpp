#include "app/MainForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace velmar {

const char* const TMainForm::kApplicationTitle = "DM/PL Laser Velmar";
const char* const TMainForm::kWindowCaption = "DM/PL laser Velmar";
const char* const TMainForm::kNoFileName = QT_TR_NOOP("Файл не загружен");

TMainForm::TMainForm(UiServices* ui, QWidget* parent) : QMainWindow(parent), ui_(ui) {
  if (!ui_) {
    ownUi_ = std::make_unique<QtUiServices>();
    ui_ = ownUi_.get();
  }
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  // Tahoma 8 pt (11 pixels); where it is missing, a font of about its width.
  QFont font(QStringLiteral("Tahoma"));
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  setFont(font);
  setAcceptDrops(true);
  CurrentFileName = tr(kNoFileName);
  setUpFileDialogs();
  buildActions();
  buildWindow();
  printRun = new PrintRun(*printSheet, this);
  wireHandlers();
}

TMainForm::~TMainForm() {
  if (figuresThread_.joinable()) figuresThread_.join();
  // Closes the port if a run still holds it; nothing is shown any more.
  delete printRun;
  printRun = nullptr;
}

void TMainForm::showError(const QString& message) {
  ui_->showError(this, QString::fromUtf8(kApplicationTitle), WithFullStop(message));
}

// ---------------------------------------------------------------- building

QAction* TMainForm::makeAction(const char* name, const QString& category, const QString& caption,
                               int iconIndex) {
  auto* a = new QAction(icons.icon(iconIndex), caption, this);
  a->setObjectName(QString::fromLatin1(name));
  a->setProperty("category", category);
  a->setProperty("imageIndex", iconIndex);
  return a;
}

void TMainForm::buildActions() {
  const QString edit = QStringLiteral("Edit"), file = QStringLiteral("File");
  actUndo = makeAction("actUndo", edit, {}, IconList::UndoArrow);
  actLoadFile = makeAction("actLoadFile", file, tr("Загрузить"), IconList::Folder);
  actRedo = makeAction("actRedo", edit, {}, IconList::RedoArrow);
  actApply = makeAction("actApply", edit, {}, IconList::Star);
  actDestroy = makeAction("actDestroy", edit, {}, IconList::RedCross);
  actSaveFile = makeAction("actSaveFile", file, tr("Сохранить"), IconList::Diskette);
  actExit = makeAction("actExit", file, tr("Выход"), IconList::RedCross);
  actStart = makeAction("actStart", {}, {}, IconList::StartArrow);
  actStop = makeAction("actStop", {}, {}, IconList::RedCross);
  actPrint = makeAction("actPrint", edit, {}, IconList::Printer);
  actMake = makeAction("actMake", edit, tr("Компиляция"), IconList::PagesArrow);
  actPause = makeAction("actPause", edit, {}, IconList::PagesBothWays);
  actPltSave = makeAction("actPltSave", edit, {}, IconList::Diskette);

  describeActions();
  fileMenu = menuBar()->addMenu(tr("Файл"));
  fileMenu->addAction(actLoadFile);
  fileMenu->addAction(actSaveFile);
  fileMenu->addSeparator();
  fileMenu->addAction(actExit);
  editMenu = menuBar()->addMenu(tr("Правка"));
  editMenu->addAction(actUndo);
  editMenu->addAction(actRedo);
  // The shortcuts act wherever the focus is in the window.
  addActions({actLoadFile, actSaveFile, actExit, actUndo, actRedo});
}

// Tooltips for every action (the picture buttons take them over) and the
// usual keys. The history actions get captions for their menu; their
// buttons stay pictures only.
void TMainForm::describeActions() {
  const std::pair<QAction*, const char*> tips[] = {
      {actLoadFile, QT_TR_NOOP("Открыть картинку BMP или JPEG")},
      {actSaveFile, QT_TR_NOOP("Сохранить картинку в BMP или JPEG")},
      {actExit, QT_TR_NOOP("Закрыть программу")},
      {actUndo, QT_TR_NOOP("Шаг назад по истории правок")},
      {actRedo, QT_TR_NOOP("Шаг вперёд по истории правок")},
      {actApply, QT_TR_NOOP("Сделать показанный шаг истории рабочей картинкой")},
      {actDestroy, QT_TR_NOOP("Удалить показанный шаг из истории")},
      {actMake, QT_TR_NOOP("Собрать задание для станка из картинки")},
      {actPltSave, QT_TR_NOOP("Сохранить картинку как файл плоттера HP-GL (.plt)")},
      {actPrint, QT_TR_NOOP("Отправить задание на станок")},
      {actStart, QT_TR_NOOP("Продолжить: закончить ожидание после ответа станка")},
      {actPause, QT_TR_NOOP("Пауза: ждать после текущей строки")},
      {actStop, QT_TR_NOOP("Остановить печать: головка вернётся в начало")},
  };
  for (const auto& [action, tip] : tips) action->setToolTip(tr(tip));
  actUndo->setText(tr("Шаг назад"));
  actRedo->setText(tr("Шаг вперёд"));
  actLoadFile->setShortcut(QKeySequence::Open);
  actSaveFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  actRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  for (QAction* a : {actLoadFile, actSaveFile, actExit, actUndo, actRedo}) a->setShortcutVisibleInContextMenu(true);
}

void TMainForm::buildSheets() {
  sheets = new PageControl;
  sheets->setObjectName(QStringLiteral("sheets"));
  sheets->setTabPosition(QTabWidget::East);
  sheets->setUsesScrollButtons(true);
  brightnessSheet = new BrightnessContrastSheet;
  rgbSheet = new RgbSheet;
  binarySheet = new BinarySheet;
  effectsSheet = new EffectsSheet;
  levelsSheet = new LevelsSheet;
  ditheringSheet = new DitheringSheet;
  printSheet = new PrintSheet({actMake, actPltSave, actPrint, actStart, actPause, actStop},
                              [this](const QString& message) { showError(message); });
  const std::pair<QWidget*, const char*> pages[] = {
      {brightnessSheet, QT_TR_NOOP("Яркость/контраст")}, {rgbSheet, QT_TR_NOOP("RGB")}, {binarySheet, QT_TR_NOOP("Оттенки серого/Двоичный")},
      {effectsSheet, QT_TR_NOOP("Эффекты")}, {levelsSheet, QT_TR_NOOP("Уровни")}, {ditheringSheet, QT_TR_NOOP("Dithering")}, {printSheet, QT_TR_NOOP("Печать")}};
  for (const auto& [sheet, caption] : pages) {
    // The right-hand panel is 184 wide at the design size; the sheets must
    // not ask for more than what is left beside the tabs.
    sheet->setMinimumWidth(140);
    sheets->addTab(sheet, tr(caption));
  }
  // The levels sheet is kept but can never be reached.
  sheets->setTabVisible(static_cast<int>(Sheet::Levels), false);
  levelsSheet->setEnabled(false);
  sheets->setCurrentIndex(0);
}

void TMainForm::buildWindow() {
  imagePanel = new QFrame;
  imagePanel->setObjectName(QStringLiteral("imagePanel"));
  imagePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  imagePanel->setLineWidth(1);
  imagePanel->setFocusPolicy(Qt::StrongFocus);
  imagePanel->setAutoFillBackground(true);
  QPalette black = imagePanel->palette();
  black.setColor(QPalette::Window, Qt::black);
  imagePanel->setPalette(black);
  imagePanel->setMinimumSize(40, 40);
  image = new TImageAndMore(imagePanel);
  image->setObjectName(QStringLiteral("image"));
  imagePanel->installEventFilter(this);
  image->installEventFilter(this);

  buildSheets();
  historyBar = new HistoryBar({actUndo, actRedo, actApply, actDestroy});
  rightPanel = new QWidget;
  rightPanel->setObjectName(QStringLiteral("rightPanel"));
  auto* right = new QVBoxLayout(rightPanel);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  right->addWidget(sheets, 1);
  right->addWidget(historyBar);

  splitter = new QSplitter(Qt::Horizontal);
  splitter->setObjectName(QStringLiteral("splitter"));
  splitter->setHandleWidth(3);
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(imagePanel);
  splitter->addWidget(rightPanel);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setSizes({613, 184});

  portBar = new PortBar;
  auto* central = new QWidget;
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(splitter, 1);
  v->addWidget(portBar);
  setCentralWidget(central);

  // 613 + 3 + 184 wide; 542 for the picture and 54 for the port bar.
  resize(800, 596 + menuBar()->sizeHint().height());
}

void TMainForm::wireHandlers() {
  wire(actUndo, &QAction::triggered, &TMainForm::undo);
  wire(actLoadFile, &QAction::triggered, &TMainForm::loadFile);
  wire(actRedo, &QAction::triggered, &TMainForm::redo);
  wire(actApply, &QAction::triggered, &TMainForm::applyHistory);
  wire(actDestroy, &QAction::triggered, &TMainForm::destroyHistory);
  wire(actSaveFile, &QAction::triggered, &TMainForm::saveFile);
  wire(actExit, &QAction::triggered, &TMainForm::exitProgram);
  wire(actStart, &QAction::triggered, &TMainForm::startPrint);
  wire(actStop, &QAction::triggered, &TMainForm::stopPrint);
  wire(actPrint, &QAction::triggered, &TMainForm::print);
  wire(actMake, &QAction::triggered, &TMainForm::compile);
  wire(actPause, &QAction::triggered, &TMainForm::pausePrint);
  wire(actPltSave, &QAction::triggered, &TMainForm::exportPlot);

  connect(portBar, &PortBar::commandPressed, this, [this](PortBar::Command command) {
    switch (command) {
      case PortBar::Command::Test:
        return guarded([this] { sendTest(); });
      case PortBar::Command::Calibration:
        return guarded([this] { sendCalibration(); });
      case PortBar::Command::Line1000:
        return guarded([this] { sendLine1000(); });
    }
  });

  wire(brightnessSheet, &AdjustmentSheet::changed, &TMainForm::brightnessContrastChanged);
  wire(rgbSheet, &AdjustmentSheet::changed, &TMainForm::rgbChanged);
  // The hidden levels sheet's bars were wired to the RGB preview; kept so.
  wire(levelsSheet, &AdjustmentSheet::changed, &TMainForm::rgbChanged);
  wire(binarySheet, &AdjustmentSheet::changed, &TMainForm::binaryChanged);
  wire(effectsSheet, &AdjustmentSheet::changed, &TMainForm::effectsChanged);
  wire(ditheringSheet, &AdjustmentSheet::changed, &TMainForm::ditheringChanged);
  wire(brightnessSheet, &AdjustmentSheet::applyPressed, &TMainForm::brightnessContrastApply);
  wire(rgbSheet, &AdjustmentSheet::applyPressed, &TMainForm::rgbApply);
  wire(effectsSheet, &AdjustmentSheet::applyPressed, &TMainForm::effectsApply);
  wire(binarySheet, &AdjustmentSheet::applyPressed, &TMainForm::binaryApply);
  wire(levelsSheet, &AdjustmentSheet::applyPressed, &TMainForm::ditheringApply);
  wire(ditheringSheet, &AdjustmentSheet::applyPressed, &TMainForm::ditheringApply);

  // The sheet being left drops its preview first; then the sheet that
  // becomes active shows its own.
  connect(sheets, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == currentSheet_) return;
    guarded([this] { sheetChanging(); });
    currentSheet_ = index;
    sheetShown(index);
  });
  connect(printSheet, &PrintSheet::burnPreviewToggled, this,
          [this](bool shown) { guarded([&] { showBurnPreview(shown); }); });
  connect(printSheet, &PrintSheet::runEnded, this, [this](RunOutcome outcome) { printEnded(outcome); });
  // A job made from an earlier picture or other settings is marked as soon
  // as the operator can see it: after anything that changes the picture,
  // when the sheet shows, and when its sliders move.
  for (QAction* changesPicture : {actLoadFile, actUndo, actRedo, actApply, actDestroy})
    connect(changesPicture, &QAction::triggered, this, [this] { guarded([this] { markStaleJob(); }); },
            Qt::QueuedConnection);
  connect(sheets, &QTabWidget::currentChanged, this, [this] { guarded([this] { markStaleJob(); }); });
  connect(printSheet, &PrintSheet::settingsChanged, this, [this] { guarded([this] { markStaleJob(); }); });
  connect(printSheet, &PrintSheet::waitSettingChanged, this,
          [this](std::optional<int> seconds) { guarded([&] { setPrintWait(seconds); }); });
  printSheet->showWait(printRun->progress());
  wire(printSheet, &PrintSheet::resumePressed, &TMainForm::resumePrint);
  wire(printSheet, &PrintSheet::logPressed, &TMainForm::openPrintLog);
  wire(printSheet, &PrintSheet::framePressed, &TMainForm::traceFrame);
  connect(printSheet, &PrintSheet::lineSelected, this,
          [this](std::optional<std::size_t> line) { guarded([&] { markLine(line); }); });
  wire(splitter, &QSplitter::splitterMoved, &TMainForm::fitView);
  wire(image, &TImageAndMore::doubleClicked, &TMainForm::resetZoom);
  connect(image, &TImageAndMore::mousePressed, this, [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    guarded([&] { beginDrag(e->button(), false, p.x(), p.y()); });
  });
}

void TMainForm::sheetShown(int index) {
  void (TMainForm::*handlers[])() = {&TMainForm::brightnessContrastChanged, &TMainForm::rgbChanged,
                                     &TMainForm::binaryChanged,             &TMainForm::effectsChanged,
                                     nullptr,                               &TMainForm::ditheringChanged,
                                     nullptr};
  if (index < 0 || index >= static_cast<int>(std::size(handlers)) || !handlers[index]) return;
  auto handler = handlers[index];
  guarded([this, handler] { (this->*handler)(); });
}

// ---------------------------------------------------------------- start-up and exit

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!firstShow_) return;
  firstShow_ = false;
  // A size and place remembered from the last run stand; otherwise the
  // window starts in the middle of the screen.
  if (QScreen* screen = this->screen(); screen && !geometryRestored_) {
    const QRect avail = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(avail.center());
    move(frame.topLeft());
  }
  guarded([this] { fitView(); });
  sheetShown(sheets->currentIndex());
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The picture panel changes size when the window is resized and when the
  // splitter moves; both fit the picture again.
  if (watched == imagePanel && event->type() == QEvent::Resize) guarded([this] { fitView(); });
  if (watched == imagePanel && event->type() == QEvent::MouseButtonDblClick) guarded([this] { resetZoom(); });
  // The wheel over the picture zooms. Caught here because a wheel event that
  // a program synthesises does not travel up to the window by itself.
  if ((watched == imagePanel || watched == image) && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    bool handled = false;
    guarded([&] { handled = zoomByWheel(wheel->angleDelta().y(), wheel->globalPosition().toPoint()); });
    if (handled) {
      wheel->accept();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::exitProgram() {
  if (!mayClose()) return;
  closeConfirmed_ = true;
  stopPrintForClose();
  QCoreApplication::quit();
}

bool TMainForm::mayClose() {
  const QString caption = QString::fromUtf8(kApplicationTitle);
  // A print can be hours in: never end it on a stray click.
  if (printRun->isRunning())
    return ui_->ask(this, caption, tr("Идёт печать. Остановить её и закрыть программу?"));
  if (unsavedEdits_)
    return ui_->ask(this, caption, tr("Правки картинки не сохранены. Закрыть программу без сохранения?"));
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!closeConfirmed_ && !mayClose()) {
    event->ignore();
    return;
  }
  // A run never outlives the window: it stops as Stop stops it (the line in
  // progress, the pen home, the job closed), then the port is closed.
  stopPrintForClose();
  QMainWindow::closeEvent(event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  const QString name = urls.first().toLocalFile();
  guarded([&] { openPicture(name); });
  guarded([this] { markStaleJob(); });
}

WindowSettings TMainForm::settings() const {
  WindowSettings s;
  s.port = portBar->portName();
  s.openFolder = OpenDialog.directory;
  s.saveFolder = saveFolder_;
  s.exportFolder = exportFolder_;
  s.pixelSize = printSheet->pixelSize();
  s.passes = printSheet->passes();
  s.geometry = saveGeometry();
  s.splitter = splitter->saveState();
  s.stepMm = printSheet->stepMm();
  const MachineLimit limit = printSheet->machineLimit();
  s.limitY = static_cast<int>(limit.y);
  s.limitX = static_cast<int>(limit.x);
  return s;
}

void TMainForm::applySettings(const WindowSettings& s) {
  portBar->setPortName(s.port);
  OpenDialog.directory = s.openFolder;
  saveFolder_ = s.saveFolder;
  exportFolder_ = s.exportFolder;
  printSheet->setPixelSize(s.pixelSize);
  printSheet->setPasses(s.passes);
  if (!s.geometry.isEmpty()) geometryRestored_ = restoreGeometry(s.geometry);
  if (!s.splitter.isEmpty()) splitter->restoreState(s.splitter);
  printSheet->setStepMm(s.stepMm);
  printSheet->setMachineLimit({s.limitY, s.limitX});
}

}  // namespace velmar
