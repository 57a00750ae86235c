/*
 * Tests the main window TMainForm against a FakeUi, which records error texts and box captions
 * instead of showing them. Each slot builds its own FakeUi and form, then checks the state right
 * after construction: the port list, the order and visibility of the sheets, slider ranges and
 * start values, menu contents and region sizes. Other slots trigger actMake and check the job
 * lines and the progress captions it leaves, or pass a throwing lambda to guarded() and read the
 * text that reaches the FakeUi. WithFullStop, ErrorTexts and LastPrintRuns are also called
 * directly, without a window. The port-failure case is data-driven: its _data slot adds one row
 * per failure, and QFETCH reads each row back.
 */
#include <QSignalSpy>
#include <QTimer>
#include <QTabBar>
#include <QTest>
#include <new>
#include <stdexcept>

#include "app/MainForm.h"
#include "job/Commands.h"
#include "tests/TestPictures.h"
#include "tests/app/FakeUi.h"

using namespace velmar;
using velmar::testing::FakeUi;
using velmar::testing::Gray;
using velmar::testing::MakePicture;

namespace {
// The four print-sheet buttons, checked together because all of them start disabled.
constexpr PrintButton kPrintButtons[] = {PrintButton::Print, PrintButton::Start, PrintButton::Pause, PrintButton::Stop};
}  // namespace

// QTest runs each private slot as a separate case, and nothing is shared between slots.
class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithThePortListAndItsText() {
    FakeUi ui;
    TMainForm form(&ui);
    const QStringList names = form.portBar->portChoices();
    // Twenty names from COM1 to COM20, with COM1 chosen at start; the combo box is editable, so a
    // name outside the list can be typed in.
    QCOMPARE(names.size(), 20);
    QCOMPARE(names.value(0), QStringLiteral("COM1"));
    QCOMPARE(names.value(19), QStringLiteral("COM20"));
    QCOMPARE(form.portBar->portName(), QStringLiteral("COM1"));
    QVERIFY(form.portBar->findChild<QComboBox*>()->isEditable());
  }

  void printButtonsAreDisabledUntilCompile() {
    FakeUi ui;
    TMainForm form(&ui);
    for (PrintButton b : kPrintButtons) QVERIFY(!form.printSheet->buttonEnabled(b));
    // Only the buttons: their actions stay enabled.
    for (QAction* a : {form.actPrint, form.actStart, form.actPause, form.actStop}) QVERIFY(a->isEnabled());
    // There is no job before the first compile.
    QVERIFY(!form.JobLines);
    // After a compile only Print becomes enabled; Start, Pause and Stop stay disabled.
    form.actMake->trigger();
    QVERIFY(form.printSheet->buttonEnabled(PrintButton::Print));
    for (PrintButton b : {PrintButton::Start, PrintButton::Pause, PrintButton::Stop})
      QVERIFY(!form.printSheet->buttonEnabled(b));
  }

  void sheetsInOrderWithTheLevelsSheetHidden() {
    FakeUi ui;
    TMainForm form(&ui);
    // Eight captions in tab order; index 4 is the levels sheet, which is present but hidden and
    // disabled.
    const QStringList captions = {"Яркость/контраст", "RGB", "Оттенки серого/Двоичный", "Эффекты",
                                  "Уровни", "Dithering", "Размер", "Печать"};
    QCOMPARE(form.sheets->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i) QCOMPARE(form.sheets->tabText(i), captions[i]);
    QCOMPARE(form.sheets->currentIndex(), 0);
    QCOMPARE(form.sheets->tabPosition(), QTabWidget::East);
    QVERIFY(!form.sheets->isTabVisible(4));
    QVERIFY(!form.levelsSheet->isEnabled());
    for (int i : {0, 1, 2, 3, 5, 6, 7}) QVERIFY(form.sheets->isTabVisible(i));
  }

  void controlsStartAtTheirDefaults() {
    FakeUi ui;
    TMainForm form(&ui);
    // One row per slider: the sheet it is searched under, its objectName, the expected range, the
    // start value and the orientation.
    struct Bar { QWidget* sheet; const char* name; int min, max, pos; Qt::Orientation o; };
    const Bar bars[] = {
        {form.brightnessSheet, "brightnessBar", -100, 100, 0, Qt::Vertical},
        {form.brightnessSheet, "contrastBar", -100, 100, 0, Qt::Vertical},
        {form.rgbSheet, "RBar", -100, 100, 0, Qt::Vertical},
        {form.rgbSheet, "GBar", -100, 100, 0, Qt::Vertical},
        {form.rgbSheet, "BBar", -100, 100, 0, Qt::Vertical},
        {form.binarySheet, "levelBar", 0, 255, 128, Qt::Vertical},
        {form.levelsSheet, "bottomBar", 0, 255, 255, Qt::Vertical},
        {form.levelsSheet, "middleBar", 0, 255, 127, Qt::Vertical},
        {form.levelsSheet, "topBar", 0, 255, 0, Qt::Vertical},
        {form.ditheringSheet, "minBar", 0, 255, 255, Qt::Vertical},
        {form.ditheringSheet, "maxBar", 0, 255, 0, Qt::Vertical},
        {form.ditheringSheet, "ditherBar", 0, 255, 0, Qt::Vertical},
        {form.printSheet, "passesBar", 1, 255, 1, Qt::Horizontal},
        {form.printSheet, "pixelBar", 1, 100, 1, Qt::Horizontal},
    };
    // Each slider is found by objectName, and QVERIFY2 prints that name when it is missing.
    for (const Bar& b : bars) {
      const QSlider* s = b.sheet->findChild<QSlider*>(QString::fromLatin1(b.name));
      QVERIFY2(s, b.name);
      QCOMPARE(s->minimum(), b.min);
      QCOMPARE(s->maximum(), b.max);
      QCOMPARE(s->value(), b.pos);
      QCOMPARE(s->orientation(), b.o);
    }
    // The effects sheet's three bars are horizontal: 0..10, 0..255, 0..255.
    const auto effectBars = form.effectsSheet->findChildren<QSlider*>();
    QCOMPARE(effectBars.size(), 3);
    // Only the first bar's maximum is pinned here, at 10.
    QCOMPARE(effectBars[0]->maximum(), 10);
    for (const QSlider* s : effectBars) QCOMPARE(s->orientation(), Qt::Horizontal);
    // Every check box on the binary and effects sheets starts unticked.
    for (QWidget* sheet : std::initializer_list<QWidget*>{form.binarySheet, form.effectsSheet})
      for (const QCheckBox* c : sheet->findChildren<QCheckBox*>()) QVERIFY(!c->isChecked());
    const EffectSettings effects = form.effectsSheet->settings();
    QCOMPARE(effects.gaussCount + effects.colorDepthLevel + effects.sepiaDepth, 0);
    QCOMPARE(form.binarySheet->settings().mode, 0);
    QCOMPARE(form.printSheet->findChild<QLabel*>("passesValue")->text(), QStringLiteral("1"));
    QCOMPARE(form.printSheet->findChild<QLabel*>("pixelValue")->text(), QStringLiteral("1"));
    // Before any run the run counter reads "0" and the status is empty.
    QCOMPARE(form.printSheet->runCount(), QStringLiteral("0"));
    QCOMPARE(form.printSheet->runStatus(), QString());
    // Before a load the file name is the placeholder caption and no picture is committed.
    QCOMPARE(form.CurrentFileName, QStringLiteral("Файл не загружен"));
    QVERIFY(form.CommittedImage.empty());
    QCOMPARE(form.windowTitle(), QStringLiteral("DM/PL laser Velmar"));
    // The buttons have fixed pixel sizes, which are compared exactly.
    auto* compileButton = form.printSheet->findChild<QToolButton*>("compileButton");
    QCOMPARE(compileButton->text(), QStringLiteral("Компиляция"));
    QCOMPARE(compileButton->size(), QSize(104, 33));
    QCOMPARE(form.printSheet->findChild<QToolButton*>("exportButton")->size(), QSize(43, 33));
    QCOMPARE(form.printSheet->findChild<QToolButton*>("printButton")->size(), QSize(33, 33));
    QCOMPARE(form.historyBar->findChild<QToolButton*>("undoButton")->size(), QSize(41, 33));
  }

  void fileMenuHoldsLoadSaveAndExit() {
    FakeUi ui;
    TMainForm form(&ui);
    QCOMPARE(form.fileMenu->title(), QStringLiteral("Файл"));
    const auto items = form.fileMenu->actions();
    // Four entries: load, save, a separator at index 2, then exit.
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0], form.actLoadFile);
    QCOMPARE(items[1], form.actSaveFile);
    QVERIFY(items[2]->isSeparator());
    QCOMPARE(items[3], form.actExit);
    // Every listed action carries an icon, and a failure names the action by its objectName.
    for (QAction* a : {form.actUndo, form.actRedo, form.actApply, form.actDestroy, form.actStart, form.actStop,
                       form.actPrint, form.actMake, form.actPause, form.actPltSave, form.actLoadFile,
                       form.actSaveFile, form.actExit})
      QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
  }

  void compileShowsTheJobAndTheLastLabels() {
    FakeUi ui;
    TMainForm form(&ui);
    // A 4x2 picture: the first row holds grays 0, 128, 170 and 255, and the second row is all
    // black.
    form.image->setPicture(MakePicture({{Gray(0), Gray(128), Gray(170), Gray(255)}, {Gray(0), Gray(0), Gray(0), Gray(0)}}));
    form.printSheet->setPixelSize(10);
    form.printSheet->setPasses(2);
    QCOMPARE(form.printSheet->findChild<QLabel*>("pixelValue")->text(), QStringLiteral("10"));
    QCOMPARE(form.printSheet->findChild<QLabel*>("passesValue")->text(), QStringLiteral("2"));
    form.actMake->trigger();
    QVERIFY(form.JobLines);
    QCOMPARE(form.JobLines->line(1), std::string_view("U5,0 D5,0 D5,30 U5,30 "));
    // The captions keep the last pass and row walked: with 2 passes over 2 rows they read Pass:2
    // and Line:2.
    QCOMPARE(form.printSheet->passCaption(), QStringLiteral("Pass:2"));
    QCOMPARE(form.printSheet->lineCaption(), QStringLiteral("Line:2"));
    // The memo holds one row per job line.
    QCOMPARE(form.printSheet->memoModel()->rowCount(), static_cast<int>(form.JobLines->lineCount()));
    QCOMPARE(form.printSheet->memoModel()->index(0, 0).data().toString(), QStringLiteral(";:H ECN A U  "));
    QVERIFY(ui.errors.isEmpty());
  }

  void compileWithNothingLoadedGivesTheFourLines() {
    FakeUi ui;
    TMainForm form(&ui);
    form.actMake->trigger();
    QVERIFY(form.JobLines);
    // With no picture the job is the header plus three closing lines; joined() puts the separator
    // after every line, including the last.
    QCOMPARE(form.JobLines->joined("|"), std::string(";:H ECN A U  |U0,10000 |U0,0 |UF @    |"));
    // No row was walked: the progress labels keep their captions.
    QCOMPARE(form.printSheet->passCaption(), QStringLiteral("0"));
    QCOMPARE(form.printSheet->lineCaption(), QStringLiteral("0"));
    // Print is enabled even for this job with no rows.
    QVERIFY(form.printSheet->buttonEnabled(PrintButton::Print));
  }

  void compileIsRefusedWhileOneIsRunning() {
    // A long compile turns the event loop; a Compile click handled there must
    // not start a second walk.
    FakeUi ui;
    TMainForm form(&ui);
    // A 2000x400 picture in which every pixel is black.
    velmar::Picture big(2000, 400);  // all black: many runs, several event-loop turns
    form.image->setPicture(big);
    form.printSheet->setPasses(50);
    int nested = 0;
    // With a 0 ms interval the timer fires on every event-loop turn; while a compile runs it calls
    // compile() again and counts the attempts in nested.
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
      if (form.compiling()) {
        ++nested;
        form.compile();
      }
    });
    poke.start(0);
    form.actMake->trigger();
    poke.stop();
    // nested > 0 proves the loop did turn during the compile. 1 + 400*50 + 3 = 20004 lines means
    // one walk only: 1 header line, 400 rows for each of 50 passes, and 3 closing lines.
    QVERIFY(nested > 0);
    QCOMPARE(form.printSheet->lineCaption(), QStringLiteral("Line:400"));
    QCOMPARE(form.JobLines->lineCount(), std::size_t(1 + 400 * 50 + 3));
  }

  void errorBoxAddsAFullStopAfterLettersOnly() {
    // A stop is added after a final letter or digit ("code 7" becomes "code 7."), but not after
    // ".", "!" or ")"; an empty text stays empty.
    const std::pair<QString, QString> cases[] = {
        {"Порт занят другой программой", "Порт занят другой программой."},
        {"Неверный размер картинки", "Неверный размер картинки."},
        {"Done.", "Done."},
        {"Ready!", "Ready!"},
        {"code 7", "code 7."},
        {"(x)", "(x)"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) QCOMPARE(WithFullStop(in), out);

    FakeUi ui;
    TMainForm form(&ui);
    // guarded() catches the exception and shows its text with a stop added, under the caption
    // checked below.
    form.guarded([] { throw std::runtime_error("Порт занят другой программой"); });
    QCOMPARE(ui.errors, QStringList{QStringLiteral("Порт занят другой программой.")});
    QCOMPARE(ui.lastCaption, QStringLiteral("DM/PL Laser Velmar"));
    // Memory running out has the window's words, not the library's.
    form.guarded([] { throw std::bad_alloc(); });
    QCOMPARE(ui.errors.last(), QStringLiteral("Не хватает памяти."));
  }

  // One row per port failure: the failure kind, the port name, the device path and the text the
  // error box must show.
  void portFailuresAreShownInTheWindowsWords_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* tag, PortFailure f, const QString& name, const QString& device,
                        const QString& shown) { QTest::newRow(tag) << static_cast<int>(f) << name << device << shown; };
    row("changed while open", PortFailure::PropertyWhileOpen, "COM1", "/dev/ttyS0",
        "Нельзя менять свойство, пока порт открыт.");
    row("no such COM port", PortFailure::NoSuchPort, "COM5", "/dev/ttyS4",
        "Попытка открыть несуществующий COM-порт: /dev/ttyS4 (COM5)");  // no stop after ")"
    // When the name is the device path, the path is shown once and ends with a stop.
    row("no such device path", PortFailure::NoSuchPort, "/dev/ttyUSB9", "/dev/ttyUSB9",
        "Попытка открыть несуществующий COM-порт: /dev/ttyUSB9.");
    // With an empty name the text ends right after its fixed words.
    row("no name", PortFailure::NoSuchPort, "", "", "Попытка открыть несуществующий COM-порт.");
    row("busy", PortFailure::PortBusy, "COM1", "/dev/ttyS0", "Порт занят другой программой.");
    row("set-up", PortFailure::SetupComm, "COM1", "/dev/ttyS0", "Ошибка функции SetupComm.");
    row("line settings", PortFailure::SetCommState, "COM1", "/dev/ttyS0", "Ошибка функции SetCommState.");
    row("write", PortFailure::WriteFailed, "COM1", "/dev/ttyS0", "Ошибка записи в порт.");
    row("read", PortFailure::ReadFailed, "COM1", "/dev/ttyS0", "Ошибка чтения из порта.");
    row("modem lines", PortFailure::EscapeCommFunction, "COM1", "/dev/ttyS0", "Ошибка функции EscapeCommFunction.");
    row("purge", PortFailure::PurgeComm, "COM1", "/dev/ttyS0", "Ошибка функции PurgeComm.");
  }
  // The error box words what the serial layer reports; its texts are the
  // ones operators know.
  void portFailuresAreShownInTheWindowsWords() {
    QFETCH(int, failure);
    QFETCH(QString, name);
    QFETCH(QString, device);
    QFETCH(QString, shown);
    FakeUi ui;
    TMainForm form(&ui);
    // The exception is built from the fetched row and thrown inside guarded(), so the text checked
    // is the one the window shows.
    form.guarded([&] { throw EComPort(static_cast<PortFailure>(failure), name, device); });
    QCOMPARE(ui.errors, QStringList{shown});
  }

  void aRefusedAccessSaysWhatWouldHelp() {
    // Mode 0660 lets the group read and write the port, so the advice is to join the group; with
    // 0600 the group has no access and the text says only an administrator can help. The mode is
    // shown in octal (660, 600).
    const EComPort joinable(PortFailure::NoPermission, "ttyUSB0", "/dev/ttyUSB0", PortAccess{0660, "dialout"});
    QCOMPARE(ErrorTexts::port(joinable),
             QStringLiteral("Нет прав на доступ к порту /dev/ttyUSB0 (группа dialout, права 660)\n"
                            "Пользователь должен входить в группу dialout: sudo usermod -aG dialout $USER, затем "
                            "войти в систему заново"));
    const EComPort ownerOnly(PortFailure::NoPermission, "ttyUSB0", "/dev/ttyUSB0", PortAccess{0600, "root"});
    QCOMPARE(ErrorTexts::port(ownerOnly),
             QStringLiteral("Нет прав на доступ к порту /dev/ttyUSB0 (группа root, права 600)\n"
                            "Группа root не может читать и писать этот порт: доступ к нему может дать только "
                            "администратор"));
    QCOMPARE(ErrorTexts::noSuchLine(NoSuchLine(90, 79)), QStringLiteral("Нет строки 90: в задании строки 0..79"));
  }

  // The log view finds the runs whoever wrote them: this window, an older
  // one, or the command line in English.
  void theLogViewFindsRunsInEveryLanguage() {
    // Three runs in two languages; the third one has no result line because the port did not open.
    const QString log = QStringLiteral(
        "2026-01-01 10:00:00  Печать: порт COM1 (/dev/ttyS0), задание 10 байт\n"
        "2026-01-01 10:00:01  Итог: конец: отправлено всё\n"
        "2026-01-02 10:00:00  Print: port /dev/ttyUSB0 (/dev/ttyUSB0), job 10 bytes\n"
        "2026-01-02 10:00:01  Result: stopped (Stop)\n"
        "2026-01-03 10:00:00  Print: port COM9 did not open: no such port: /dev/ttyS8 (COM9)\n");
    // Runs come back newest first, so runs[0] is the last run in the log. A limit of 10 returns
    // all 3 runs, and a limit of 1 returns just one.
    const QStringList runs = LastPrintRuns(log, 10);
    QCOMPARE(runs.size(), 3);
    QVERIFY(runs[0].contains("did not open"));
    QVERIFY(runs[1].contains("Result: stopped (Stop)"));
    QVERIFY(runs[2].contains("Итог: конец"));
    QCOMPARE(LastPrintRuns(log, 1).size(), 1);
  }

  void regionsHaveTheirDesignSizes() {
    FakeUi ui;
    TMainForm form(&ui);
    // The window is shown and exposed first, so that the layouts give real sizes.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.imagePanel->size(), QSize(613, 542));
    QCOMPARE(form.rightPanel->width(), 184);
    QCOMPARE(form.portBar->height(), 54);
    QCOMPARE(form.historyBar->height(), 41);
    // The image sits 1 px inside the 613x542 panel, at (1,1) with size 611x540, so ViewRect's
    // bottom is 1 + 540 = 541.
    QCOMPARE(form.image->geometry(), QRect(1, 1, 611, 540));
    QCOMPARE(form.ViewRect.left, 1);
    QCOMPARE(form.ViewRect.bottom, 541);
    // Every reachable tab fits along the bar.
    QTabBar* bar = form.sheets->findChild<QTabBar*>();
    QVERIFY(bar);
    // The rectangle of tab index 6 must end within the tab bar's height.
    QVERIFY(bar->tabRect(6).bottom() <= bar->height());
  }
};

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
