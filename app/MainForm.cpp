#include "app/MainForm.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/Controls.h"
#include "app/Language.h"
#include "app/WindowPlacement.h"
#include "imaging/Geometry.h"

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
  printRun->setLogWords(&logTexts_);
  logTexts_.setMachine(&printRun->protocol());
  printSheet->setProtocol(printRun->protocol());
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

  // Pictures from the desktop's theme where it has them, so that the buttons
  // look like those of the operator's other programs.
  const struct {
    QAction* action;
    const char* theme;
    int standard;
    int own;
  } pictures[] = {
      {actUndo, "edit-undo", -1, IconList::UndoArrow},
      {actRedo, "edit-redo", -1, IconList::RedoArrow},
      {actApply, "dialog-ok-apply", -1, IconList::Star},
      {actDestroy, "edit-delete", QStyle::SP_TrashIcon, IconList::RedCross},
      {actLoadFile, "document-open", QStyle::SP_DialogOpenButton, IconList::Folder},
      {actSaveFile, "document-save", QStyle::SP_DialogSaveButton, IconList::Diskette},
      {actExit, "application-exit", -1, IconList::RedCross},
      {actStart, "media-playback-start", QStyle::SP_MediaPlay, IconList::StartArrow},
      {actPause, "media-playback-pause", QStyle::SP_MediaPause, IconList::PagesBothWays},
      {actStop, "media-playback-stop", QStyle::SP_MediaStop, IconList::RedCross},
      {actPrint, "document-print", -1, IconList::Printer},
      {actMake, "run-build", -1, IconList::PagesArrow},
      {actPltSave, "document-export", -1, IconList::PageOut},
  };
  for (const auto& p : pictures) p.action->setIcon(icons.themed(p.theme, p.standard, p.own));

  describeActions();
  fileMenu = menuBar()->addMenu(tr("Файл"));
  fileMenu->addAction(actLoadFile);
  fileMenu->addAction(actSaveFile);
  fileMenu->addSeparator();
  fileMenu->addAction(actExit);
  editMenu = menuBar()->addMenu(tr("Правка"));
  editMenu->addAction(actUndo);
  editMenu->addAction(actRedo);
  buildLanguageMenu();
  editMenu->addSeparator();
  // Turns, mirrors and the negative: entries of the list of operations.
  for (OperationTexts::MenuEntry& entry : OperationTexts::editMenu()) {
    auto* action = new QAction(entry.caption, this);
    action->setObjectName(entry.objectName);
    editMenu->addAction(action);
    editActions_.emplace_back(action, std::move(entry));
  }
  const auto named = [this](const char* name) {
    for (const auto& [action, entry] : editActions_)
      if (action->objectName() == QLatin1String(name)) return action;
    throw std::logic_error(std::string("no menu entry ") + name);
  };
  actRotateClockwise = named("actRotateClockwise");
  actRotateCounterClockwise = named("actRotateCounterClockwise");
  actRotate180 = named("actRotate180");
  actMirrorLeftRight = named("actMirrorLeftRight");
  actMirrorTopBottom = named("actMirrorTopBottom");
  actNegative = named("actNegative");
  editMenu->addSeparator();
  actCrop = editMenu->addAction(tr("Обрезать…"));
  actCropByFrame = editMenu->addAction(tr("Обрезать рамкой на картинке"));
  actCrop->setObjectName(QStringLiteral("actCrop"));
  actCropByFrame->setCheckable(true);
  actCropByFrame->setToolTip(tr("Обведите мышью часть картинки, которую оставить"));
  // The shortcuts act wherever the focus is in the window.
  addActions({actLoadFile, actSaveFile, actExit, actUndo, actRedo});
}

// Tooltips for every action (the picture buttons take them over) and the
// usual keys. The history actions get captions for their menu; their
// buttons stay pictures only.
void TMainForm::describeActions() {
  const std::pair<QAction*, const char*> tips[] = {
      {actLoadFile, QT_TR_NOOP("Открыть картинку: BMP, JPEG, PNG, GIF, TIFF, WebP или SVG")},
      {actSaveFile, QT_TR_NOOP("Сохранить картинку в BMP, JPEG или PNG")},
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


// Each language is named in itself, so that an operator who cannot read the
// window's present language still finds his own. The window takes its texts
// when it is built: a new language applies from the next start.
void TMainForm::buildLanguageMenu() {
  languageMenu = menuBar()->addMenu(tr("Язык / Language"));
  languageMenu->setObjectName(QStringLiteral("languageMenu"));
  auto* group = new QActionGroup(this);
  const std::pair<const char*, const char*> languages[] = {{"ru", QT_TR_NOOP("Русский")}, {"en", QT_TR_NOOP("English")}};
  for (const auto& [code, name] : languages) {
    QAction* a = languageMenu->addAction(tr(name));
    a->setCheckable(true);
    a->setData(QString::fromLatin1(code));
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, a] { chooseLanguage(a->data().toString()); });
  }
  showLanguageChoice();
}

void TMainForm::chooseLanguage(const QString& language) {
  language_ = language;
  showLanguageChoice();
  if (language != LanguageInUse())
    setStatusText(tr("  Язык сменится при следующем запуске программы. / The language changes at the next start."));
}

void TMainForm::showLanguageChoice() {
  const QString chosen = language_.isEmpty() ? LanguageInUse() : language_;
  for (QAction* a : languageMenu->actions()) a->setChecked(a->data().toString() == chosen);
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
  sizeSheet = new SizeSheet;
  printSheet = new PrintSheet({actMake, actPltSave, actPrint, actStart, actPause, actStop},
                              [this](const QString& message) { showError(message); });
  // One row per sheet, in the order of the tabs.
  sheetPages_ = {
      {Sheet::BrightnessContrast, brightnessSheet, QT_TR_NOOP("Яркость/контраст")},
      {Sheet::Rgb, rgbSheet, QT_TR_NOOP("RGB")},
      {Sheet::Binary, binarySheet, QT_TR_NOOP("Оттенки серого/Двоичный")},
      {Sheet::Effects, effectsSheet, QT_TR_NOOP("Эффекты")},
      {Sheet::Levels, levelsSheet, QT_TR_NOOP("Уровни")},
      {Sheet::Dithering, ditheringSheet, QT_TR_NOOP("Dithering")},
      {Sheet::Size, sizeSheet, QT_TR_NOOP("Размер")},
      {Sheet::Print, printSheet, QT_TR_NOOP("Печать")},
  };
  for (const SheetPage& page : sheetPages_) {
    // The right-hand panel is 184 wide at the design size; the sheets must
    // not ask for more than what is left beside the tabs.
    page.widget->setMinimumWidth(140);
    // The print sheet scrolls all but its run's state and buttons itself.
    sheets->addTab(page.widget == printSheet ? page.widget : Scrolling(page.widget, page.widget->objectName() + QStringLiteral("Page")), tr(page.caption));
  }
  // The levels sheet is kept but can never be reached.
  sheets->setTabVisible(pageOf(Sheet::Levels), false);
  levelsSheet->setEnabled(false);
  sheets->setCurrentIndex(0);
}

int TMainForm::pageOf(Sheet sheet) const {
  for (std::size_t i = 0; i < sheetPages_.size(); ++i)
    if (sheetPages_[i].sheet == sheet) return static_cast<int>(i);
  return -1;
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
  resize(kDesignClient.width(), kDesignClient.height() + menuBar()->sizeHint().height());
}

// The outer size 808 x 651 holds the window's frame as well; where the
// platform has not told the frame's size yet, the design's own margins
// stand for it. Where the screen has room, the inside keeps its design size.
void TMainForm::placeOn(const QList<QRect>& availableAreas, const QRect& preferred) {
  if (geometryRestored_ && LiesOnAScreen(frameGeometry(), availableAreas)) return;
  QRect area = preferred;
  if (!availableAreas.isEmpty() && !availableAreas.contains(area)) area = availableAreas.first();
  if (area.isEmpty()) return;
  QSize margins = frameGeometry().size() - size();
  const QSize designClient(kDesignClient.width(), kDesignClient.height() + menuBar()->sizeHint().height());
  if (margins.isEmpty()) margins = kDesignFrame - designClient;
  const QRect frame = FitFrame(designClient + margins, area);
  resize(frame.size() - margins);
  move(frame.topLeft());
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
  for (const auto& [action, entry] : editActions_) {
    const Operation* op = entry.operation;
    const OperationArguments arguments = entry.arguments;
    connect(action, &QAction::triggered, this,
            [this, op, arguments] { guarded([&] { commitEdit([&](Picture& p) { RunOrThrow(*op, p, arguments); }); }); });
  }
  wire(actCrop, &QAction::triggered, &TMainForm::cropAsked);
  // One step and one pixel size, shown on both sheets.
  if (auto* printStep = printSheet->findChild<QLineEdit*>(QStringLiteral("stepEdit"))) {
    connect(printStep, &QLineEdit::textChanged, this, [this] { sizeSheet->setStepMm(printSheet->stepMm()); });
  }
  connect(sizeSheet, &SizeSheet::stepEdited, this, [this] {
    if (const auto step = sizeSheet->stepMm()) printSheet->setStepMm(*step);
  });
  if (auto* printPixel = printSheet->findChild<QSlider*>(QStringLiteral("pixelBar"))) {
    connect(printPixel, &QSlider::valueChanged, this, [this](int pixel) { sizeSheet->setPixelSize(pixel); });
  }
  connect(sizeSheet, &SizeSheet::pixelSizeEdited, this, [this] { printSheet->setPixelSize(sizeSheet->pixelSize()); });

  portBar->setCalibrationState([this] { return !printRun->StopFlag(); });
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

  for (AdjustmentSheet* sheet : adjustmentSheets()) {
    if (sheet == levelsSheet) continue;
    connect(sheet, &AdjustmentSheet::changed, this, [this, sheet] { guarded([&] { sheetControlChanged(sheet); }); });
    connect(sheet, &AdjustmentSheet::applyPressed, this, [this, sheet] { guarded([&] { sheetApply(sheet); }); });
  }
  // The hidden levels sheet's bars run the RGB preview and its button the
  // dithering sheet's Apply.
  connect(levelsSheet, &AdjustmentSheet::changed, this, [this] { guarded([&] { sheetControlChanged(rgbSheet); }); });
  connect(levelsSheet, &AdjustmentSheet::applyPressed, this, [this] { guarded([&] { sheetApply(ditheringSheet); }); });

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
  connect(printSheet, &PrintSheet::goOnPressed, this, [this] { guarded([this] { printRun->goOnAsAnswered(); }); });
  wire(printSheet, &PrintSheet::machineChanged, &TMainForm::machineChosen);
  connect(printSheet, &PrintSheet::unlockPressed, this,
          [this] { guarded([this] { sendControllerLine(ControllerCommand::Unlock); }); });
  connect(printSheet, &PrintSheet::homePressed, this,
          [this] { guarded([this] { sendControllerLine(ControllerCommand::Home); }); });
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
    if (actCropByFrame->isChecked() && e->button() == Qt::LeftButton) {
      guarded([&] { beginCropFrame(p.x(), p.y()); });
      return;
    }
    guarded([&] { beginDrag(e->button(), false, p.x(), p.y()); });
  });
}

void TMainForm::sheetShown(int index) {
  auto* sheet = adjustmentSheetAt(index);
  if (sheet == nullptr) return;  // the print sheet has no preview
  guarded([&] {
    sheet->showing(CommittedImage);
    if (sheet->hasPreview()) sheetControlChanged(sheet);
  });
}

// ---------------------------------------------------------------- start-up and exit

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!firstShow_) return;
  firstShow_ = false;
  // A size and place remembered from the last run stand where they lie on
  // a screen that is there; otherwise the window starts in the middle of
  // its screen, at the design size or as large as the screen allows.
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  if (const QScreen* screen = this->screen()) placeOn(areas, screen->availableGeometry());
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
  return mayDropEdits(tr("Правки картинки не сохранены. Сохранить их перед закрытием программы?"));
}

bool TMainForm::mayDropEdits(const QString& question) {
  if (!unsavedEdits_) return true;
  switch (ui_->askToSave(this, QString::fromUtf8(kApplicationTitle), question)) {
    case SaveAnswer::Save: {
      // A cancelled or failed save loses nothing either; its error is shown
      // here, as the close event has no guard of its own.
      bool saved = false;
      guarded([&] { saved = savePicture(); });
      return saved;
    }
    case SaveAnswer::Discard:
      return true;
    case SaveAnswer::Cancel:
      return false;
  }
  return false;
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

void TMainForm::ShowPrintLog(const QString& path) {
  if (!printLogView_) printLogView_ = new PrintLogView(path, ui_, this);
  printLogView_->reload();
  printLogView_->show();
  printLogView_->raise();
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
  s.language = language_;
  s.printWait = printSheet->waitSetting();
  s.machine = QString::fromUtf8(printSheet->machine().key.data(), static_cast<qsizetype>(printSheet->machine().key.size()));
  s.gcode = printSheet->gcodeSettings();
  return s;
}

void TMainForm::applySettings(const WindowSettings& s) {
  if (s.port.isEmpty()) portBar->takeFirstDevice();
  else portBar->setPortName(s.port);
  OpenDialog.directory = s.openFolder;
  saveFolder_ = s.saveFolder;
  exportFolder_ = s.exportFolder;
  printSheet->setPixelSize(s.pixelSize);
  printSheet->setPasses(s.passes);
  // Damaged values read as the defaults; the next exit writes good ones.
  if (LooksLikeGeometry(s.geometry)) geometryRestored_ = restoreGeometry(s.geometry);
  if (UsableSplitterSizes(s.splitter)) splitter->restoreState(s.splitter);
  printSheet->setStepMm(s.stepMm);
  printSheet->setMachineLimit({s.limitY, s.limitX});
  // Sets the run's wait too (waitSettingChanged), and its protocol.
  printSheet->setWaitSetting(s.printWait);
  printSheet->setGcodeSettings(s.gcode);
  // A key no machine has (a damaged setting) chooses the first machine.
  const QByteArray machineKey = s.machine.toUtf8();
  const Machine* machine = MachineByKey(std::string_view(machineKey.constData(), machineKey.size()));
  printSheet->setMachine(machine ? *machine : Machines().front());
  language_ = s.language;
  showLanguageChoice();
  sizeSheet->setStepMm(printSheet->stepMm());
  sizeSheet->setPixelSize(printSheet->pixelSize());
}

}  // namespace velmar
