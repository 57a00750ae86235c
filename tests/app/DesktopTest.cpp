// The window on a desktop: the port list, remembered settings, pictures
// dropped on the window, tooltips and keys, the questions before closing,
// and the memo after a compile.
#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QAbstractItemView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "link/SerialLink.h"
#include "tests/app/WindowFixtures.h"
#include "workspace/PictureFiles.h"

using namespace velmar;
using namespace velmar::testing;

namespace {

bool Drop(TMainForm& form, const QString& file) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &drop);
  return true;
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void portListHoldsTheDevicesThereAndThenTheComNames() {
    Window w;
    PortBar* bar = w.form->portBar;
    QList<SerialDevice> devices = {{"/dev/ttyUSB0", "USB-Serial Controller", "Prolific"},
                                   {"/dev/ttyACM0", "", ""}};
    int asked = 0;
    bar->setDeviceSource([&] {
      ++asked;
      return devices;
    });
    QCOMPARE(asked, 0);  // asked when the list opens, not before
    bar->setPortName(QStringLiteral("COM7"));
    bar->findChild<QComboBox*>()->showPopup();
    bar->findChild<QComboBox*>()->hidePopup();
    QCOMPARE(asked, 1);
    QStringList expected = {QStringLiteral("/dev/ttyUSB0 — USB-Serial Controller, Prolific"),
                            QStringLiteral("/dev/ttyACM0")};
    for (int i = 1; i <= 20; ++i) expected << QStringLiteral("COM%1").arg(i);
    QCOMPARE(bar->portChoices(), expected);
    QCOMPARE(bar->portName(), QStringLiteral("COM7"));  // what was typed stays

    bar->choose(0);  // a device line puts only its path in the box
    QCOMPARE(bar->portName(), QStringLiteral("/dev/ttyUSB0"));
    bar->choose(4);
    QCOMPARE(bar->portName(), QStringLiteral("COM3"));

    // An unplugged device leaves the list when it opens again.
    devices.removeFirst();
    bar->refreshDevices();
    QCOMPARE(bar->portChoices().size(), 21);
    QCOMPARE(bar->portChoices().first(), QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(bar->portChoices().last(), QStringLiteral("COM20"));
  }

  void aFirstStartTakesTheFirstDeviceThere() {
    struct Case {
      QString remembered;
      QList<SerialDevice> devices;
      QString expected;
    };
    const Case cases[] = {
        {"", {{"/dev/ttyUSB1", "CH340", "QinHeng"}, {"/dev/ttyS0", "", ""}}, "/dev/ttyUSB1"},
        {"", {}, "COM1"},                                     // nothing there: COM1
        {"COM7", {{"/dev/ttyUSB1", "CH340", "QinHeng"}}, "COM7"},  // a remembered port stands
    };
    for (const Case& c : cases) {
      Window w;
      w.form->portBar->setDeviceSource([&] { return c.devices; });
      WindowSettings s;
      s.port = c.remembered;
      w.form->applySettings(s);
      QCOMPARE(w.form->portBar->portName(), c.expected);
    }
  }

  void picturesAndTooltipsSayWhatTheButtonsDo() {
    Window w;
    TMainForm& f = *w.form;
    // Pause, export and remove have pictures of their own, not those of
    // other commands.
    auto same = [](QAction* a, QAction* b) { return a->icon().cacheKey() == b->icon().cacheKey(); };
    QVERIFY(!same(f.actPltSave, f.actSaveFile));
    QVERIFY(!same(f.actDestroy, f.actExit));
    QVERIFY(!same(f.actStop, f.actExit));
    QVERIFY(f.actPause->icon().cacheKey() != f.icons.icon(IconList::PagesBothWays).cacheKey());
    for (QAction* a : {f.actUndo, f.actRedo, f.actApply, f.actDestroy, f.actLoadFile, f.actSaveFile, f.actExit,
                       f.actStart, f.actPause, f.actStop, f.actPrint, f.actMake, f.actPltSave})
      QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));

    QVERIFY(f.portBar->toolTip(PortBar::Command::Test).contains(QStringLiteral("10000,10000")));
    QVERIFY(f.portBar->toolTip(PortBar::Command::Line1000).contains(QStringLiteral("0,1000")));
    // Calibration tells which of its two strings goes next; a click turns
    // it over even when the port is not there.
    QVERIFY(f.portBar->toolTip(PortBar::Command::Calibration).contains(QStringLiteral("опустит перо")));
    f.portBar->setPortName(QStringLiteral("/dev/ttyUSB97"));
    f.portBar->press(PortBar::Command::Calibration);
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY(f.portBar->toolTip(PortBar::Command::Calibration).contains(QStringLiteral("поднимет перо")));
    f.portBar->press(PortBar::Command::Calibration);
    QVERIFY(f.portBar->toolTip(PortBar::Command::Calibration).contains(QStringLiteral("опустит перо")));
  }

  void aPortThatIsNotThereIsNamed() {
    const QString names[] = {QStringLiteral("COM200"), QStringLiteral("/dev/ttyUSB97")};
    // COM200 stands for /dev/ttyS199 on Linux; on Windows it is the port's own name.
    const bool namedAsTyped = DevicePathForPortName(QStringLiteral("COM200")) == QStringLiteral("COM200");
    const QString expected[] = {QStringLiteral("Попытка открыть несуществующий COM-порт: ") +
                                    (namedAsTyped ? QStringLiteral("COM200.") : QStringLiteral("/dev/ttyS199 (COM200)")),
                                QStringLiteral("Попытка открыть несуществующий COM-порт: /dev/ttyUSB97.")};
    for (int i = 0; i < 2; ++i) {
      Window w;
      w.form->portBar->setPortName(names[i]);
      w.form->portBar->press(PortBar::Command::Test);
      QCOMPARE(w.ui.errors, QStringList{expected[i]});
    }
  }

  void settingsAreWrittenAndReadBack() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velmar.conf"));
    WindowSettings s;
    s.port = QStringLiteral("/dev/ttyUSB0");
    s.openFolder = QStringLiteral("/photos");
    s.saveFolder = QStringLiteral("/out");
    s.exportFolder = QStringLiteral("/plots");
    s.pixelSize = 7;
    s.passes = 3;
    {
      Window other;
      other.form->setGeometry(30, 40, 700, 500);
      other.form->splitter->setSizes({500, 197});
      s.geometry = other.form->saveGeometry();
      s.splitter = other.form->splitter->saveState();
    }
    s.stepMm = 0.05;
    s.limitY = 5000;
    s.limitX = 3000;
    s.printWait = 0;  // no wait at all, not the rules of Start
    s.machine = QStringLiteral("grbl");
    s.gcode.mode = GcodeBurnMode::Gray;
    s.gcode.feed = 2400;
    s.gcode.fullPower = 255;
    s.gcode.lowPower = 10;
    s.gcode.highPower = 200;
    s.gcode.accelMmS2 = 1500;
    s.gcode.overscanMm = 2.5;
    s.gcode.oneWay = true;
    {
      QSettings store(file, QSettings::IniFormat);
      WriteWindowSettings(store, s);
    }
    QSettings store(file, QSettings::IniFormat);
    QCOMPARE(ReadWindowSettings(store), s);
    // The rules of Start and Pause are remembered as such too.
    {
      WindowSettings rules = s;
      rules.printWait.reset();
      QSettings other(dir.filePath(QStringLiteral("rules.conf")), QSettings::IniFormat);
      WriteWindowSettings(other, rules);
      other.sync();
      QCOMPARE(ReadWindowSettings(other), rules);
    }

    // The window takes them and gives them back.
    Window w;
    w.form->applySettings(s);
    const WindowSettings back = w.form->settings();
    QCOMPARE(back.port, s.port);
    QCOMPARE(back.openFolder, s.openFolder);
    QCOMPARE(back.saveFolder, s.saveFolder);
    QCOMPARE(back.exportFolder, s.exportFolder);
    QCOMPARE(back.pixelSize, 7);
    QCOMPARE(back.passes, 3);
    QCOMPARE(back.stepMm, 0.05);
    QCOMPARE(back.limitY, 5000);
    QCOMPARE(back.limitX, 3000);
    // The wait is the sheet's and the run's from the start.
    QCOMPARE(back.printWait, std::optional<int>(0));
    QCOMPARE(w.form->printRun->fixedWait(), std::optional<int>(0));
    // The machine, its G-code settings, and the run's protocol with them.
    QCOMPARE(back.machine, QStringLiteral("grbl"));
    QVERIFY(w.form->printSheet->machine().key == "grbl");
    QCOMPARE(&w.form->printRun->protocol(), MachineByKey("grbl")->protocol);
    const GcodeSettings g = back.gcode;
    QCOMPARE(g.mode, GcodeBurnMode::Gray);
    QCOMPARE(g.feed, 2400);
    QCOMPARE(g.fullPower, 255);
    QCOMPARE(g.lowPower, 10);
    QCOMPARE(g.highPower, 200);
    QCOMPARE(g.accelMmS2, 1500.0);
    QCOMPARE(g.overscanMm, 2.5);
    QVERIFY(g.oneWay);
  }

  void damagedOrMissingSettingsGiveTheDefaults() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velmar.conf"));
    QFile damaged(file);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x00\xff[job\npixelSize=abc\npasses=9999\nstepMm=-1\n[[[\x01", 45);
    damaged.close();
    QSettings store(file, QSettings::IniFormat);
    QCOMPARE(ReadWindowSettings(store), WindowSettings());
    QSettings missing(dir.filePath(QStringLiteral("none.conf")), QSettings::IniFormat);
    QCOMPARE(ReadWindowSettings(missing), WindowSettings());

    // Out of range values, each on its own.
    QSettings bad(dir.filePath(QStringLiteral("bad.conf")), QSettings::IniFormat);
    bad.setValue(QStringLiteral("job/pixelSize"), 0);
    bad.setValue(QStringLiteral("job/passes"), 256);
    bad.setValue(QStringLiteral("port"), QStringLiteral("   "));
    bad.setValue(QStringLiteral("machine/limitY"), -1);
    bad.setValue(QStringLiteral("machine/limitX"), QStringLiteral("wide"));
    QCOMPARE(ReadWindowSettings(bad), WindowSettings());

    // A window geometry and a split that are not what the window wrote, or a
    // split that leaves the sheets no room, read as the defaults too.
    QSettings broken(dir.filePath(QStringLiteral("broken.conf")), QSettings::IniFormat);
    QByteArray squeezed;
    {
      QDataStream out(&squeezed, QIODevice::WriteOnly);
      out.setVersion(QDataStream::Qt_5_0);
      out << qint32(0xff) << qint32(1) << QList<int>{1000000, 184} << true << qint32(3);
    }
    broken.setValue(QStringLiteral("window/geometry"), QByteArray("\x01\x02", 2));
    broken.setValue(QStringLiteral("window/splitter"), squeezed);
    QCOMPARE(ReadWindowSettings(broken), WindowSettings());
  }

  void aDroppedPictureLoadsLikeTheMenu() {
    Window w;
    const Picture photo = Varied(30, 20);
    const QString file = w.writeBmp(QStringLiteral("dropped.bmp"), photo);
    QVERIFY(Drop(*w.form, file));
    QVERIFY(w.view() == photo);
    QVERIFY(w.form->CommittedImage == photo);
    QCOMPARE(w.form->HistoryList.count(), 1);
    QCOMPARE(w.form->CurrentFileName, file);
    QCOMPARE(w.form->statusText(), QStringLiteral("  \"%1\", 30 на 20 точек.").arg(file));
    QCOMPARE(w.form->windowTitle(), QStringLiteral("dropped.bmp — DM/PL laser Velmar"));
    QVERIFY(w.ui.errors.isEmpty());

    // A file that is no picture: the usual error box, nothing changes.
    const QString bad = w.path(QStringLiteral("notes.bmp"));
    QFile notes(bad);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    QVERIFY(Drop(*w.form, bad));
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY(w.view() == photo);
    QCOMPARE(w.form->CurrentFileName, file);
    QCOMPARE(w.form->HistoryList.count(), 1);

    // The window opens the same way for a name given at start.
    Window started;
    started.form->openPicture(file);
    QVERIFY(started.view() == photo);
    QCOMPARE(started.form->HistoryList.count(), 1);
  }

  void everyPictureButtonAndActionHasATooltip() {
    Window w;
    const auto buttons = w.form->findChildren<QToolButton*>();
    QVERIFY(buttons.size() >= 10);
    for (const QToolButton* b : buttons)
      if (!b->icon().isNull() && !b->objectName().startsWith(QLatin1String("qt_")))
        QVERIFY2(!b->toolTip().isEmpty(), qPrintable(b->objectName()));
    for (QAction* a : {w.form->actUndo, w.form->actRedo, w.form->actApply, w.form->actDestroy, w.form->actMake,
                       w.form->actPltSave, w.form->actPrint, w.form->actStart, w.form->actPause, w.form->actStop,
                       w.form->actLoadFile, w.form->actSaveFile, w.form->actExit})
      QVERIFY2(!a->toolTip().isEmpty(), qPrintable(a->objectName()));
  }

  void shortcutsTriggerTheirActions() {
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    const std::pair<QAction*, QKeyCombination> keys[] = {
        {w.form->actLoadFile, Qt::CTRL | Qt::Key_O}, {w.form->actSaveFile, Qt::CTRL | Qt::Key_S},
        {w.form->actUndo, Qt::CTRL | Qt::Key_Z},     {w.form->actRedo, Qt::CTRL | Qt::Key_Y},
        {w.form->actRedo, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
    };
    for (const auto& [action, key] : keys) {
      QSignalSpy triggered(action, &QAction::triggered);
      QTest::keyClick(w.form.get(), key.key(), key.keyboardModifiers());
      QVERIFY2(triggered.count() == 1, qPrintable(action->objectName()));
      QVERIFY(action->shortcuts().contains(QKeySequence(key)));
    }
    QCOMPARE(w.form->actExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The loader's dialog and the saver's dialog were really asked for.
    QCOMPARE(w.ui.opens, 1);
    QCOMPARE(w.ui.saves, 1);
  }

  void closingAsksOnlyWhenSomethingWouldBeLost() {
    {
      Window w;  // nothing loaded, nothing printing: no question
      w.form->show();
      QVERIFY(w.form->close());
      QVERIFY(w.ui.questions.isEmpty());
    }
    {
      Window w;  // loaded and saved: no question
      w.load(Varied(8, 6));
      w.form->brightnessSheet->setValues({10, 0});
      w.form->brightnessSheet->pressApply();
      QVERIFY(w.form->hasUnsavedEdits());
      w.ui.nextSaveName = w.path(QStringLiteral("saved.bmp"));
      w.form->actSaveFile->trigger();
      QVERIFY(!w.form->hasUnsavedEdits());
      QVERIFY(w.form->statusText().contains(w.shown(QStringLiteral("saved.bmp"))));
      w.form->show();
      QVERIFY(w.form->close());
      QVERIFY(w.ui.questions.isEmpty());
    }
    {
      Window w;  // a committed edit never saved: asked, and "Отмена" keeps the window
      w.load(Varied(8, 6));
      w.form->show();
      QVERIFY(w.form->close());  // a load alone loses nothing
      QVERIFY(w.ui.saveQuestions.isEmpty());
      w.form->show();
      w.form->rgbSheet->setValues({10, 0, 0});  // an Apply that changes the picture
      w.form->rgbSheet->pressApply();
      w.ui.saveAnswer = SaveAnswer::Cancel;
      QVERIFY(!w.form->close());
      QCOMPARE(w.ui.saveQuestions.size(), 1);
      QVERIFY(w.ui.saveQuestions[0].contains(QStringLiteral("не сохранены")));
      // «Сохранить» with the save dialog cancelled: still open.
      w.ui.saveAnswer = SaveAnswer::Save;
      QVERIFY(!w.form->close());
      // «Сохранить» and a name: saved, then closed.
      w.ui.nextSaveName = w.path(QStringLiteral("kept.bmp"));
      QVERIFY(w.form->close());
      QVERIFY(QFile::exists(w.path(QStringLiteral("kept.bmp"))));
    }
    {
      Window w;  // «Не сохранять» closes
      w.load(Varied(8, 6));
      w.form->show();
      w.form->rgbSheet->setValues({10, 0, 0});
      w.form->rgbSheet->pressApply();
      w.ui.saveAnswer = SaveAnswer::Discard;
      QVERIFY(w.form->close());
      QCOMPARE(w.ui.saveQuestions.size(), 1);
    }
  }

  // Loading another picture over committed edits that were never saved asks
  // first, however the picture comes: the menu, a drop, the command line.
  void loadingOverUnsavedEditsAsksFirst_data() {
    QTest::addColumn<int>("way");  // 0 menu, 1 drop, 2 command line
    QTest::addColumn<int>("answer");  // a SaveAnswer
    QTest::addColumn<bool>("saveDialogAnswered");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("saved");
    const char* ways[] = {"menu", "drop", "command line"};
    for (int way = 0; way < 3; ++way) {
      QTest::addRow("%s, cancel", ways[way]) << way << int(SaveAnswer::Cancel) << true << false << false;
      QTest::addRow("%s, do not save", ways[way]) << way << int(SaveAnswer::Discard) << true << true << false;
      QTest::addRow("%s, save", ways[way]) << way << int(SaveAnswer::Save) << true << true << true;
      QTest::addRow("%s, save cancelled", ways[way]) << way << int(SaveAnswer::Save) << false << false << false;
    }
  }
  void loadingOverUnsavedEditsAsksFirst() {
    QFETCH(int, way);
    QFETCH(int, answer);
    QFETCH(bool, saveDialogAnswered);
    QFETCH(bool, replaced);
    QFETCH(bool, saved);
    Window w;
    w.load(Varied(8, 6), QStringLiteral("first.bmp"));
    w.form->brightnessSheet->setValues({30, 0});
    w.form->brightnessSheet->pressApply();
    const Picture edited = w.view();
    const QString other = w.writeBmp(QStringLiteral("other.bmp"), Varied(5, 4));
    w.ui.saveAnswer = static_cast<SaveAnswer>(answer);
    w.ui.nextSaveName = saveDialogAnswered ? w.path(QStringLiteral("edited.bmp")) : QString();
    switch (way) {
      case 0:
        w.ui.nextOpenName = other;
        w.form->actLoadFile->trigger();
        break;
      case 1:
        QVERIFY(Drop(*w.form, other));
        break;
      default:
        w.form->openPicture(other);
    }
    QCOMPARE(w.ui.saveQuestions.size(), 1);
    QVERIFY(w.ui.saveQuestions[0].contains(QStringLiteral("не сохранены")));
    QCOMPARE(w.view().width(), replaced ? 5 : 8);
    QCOMPARE(w.form->CurrentFileName.endsWith(QStringLiteral("other.bmp")), replaced);
    if (!replaced) QVERIFY(w.view() == edited);
    QCOMPARE(QFile::exists(w.path(QStringLiteral("edited.bmp"))), saved);
    if (saved) QVERIFY(LoadPictureFile(w.path(QStringLiteral("edited.bmp"))) == edited);
    QVERIFY(w.ui.errors.isEmpty());

    // Nothing to lose after a load: no question.
    w.form->openPicture(other);
    QCOMPARE(w.ui.saveQuestions.size(), replaced ? 1 : 2);
  }

  void theMemoShowsTheNewJobAtOnceAndNeverAnOldOne() {
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->image->setPicture(Picture(2000, 400));  // all black: the compile turns the event loop
    w.form->actMake->trigger();
    const auto first = w.form->JobLines;
    // The next compile takes the old job off the memo before it walks the
    // picture, and shows the new one when it is done.
    w.form->printSheet->setPasses(11);
    std::vector<std::shared_ptr<const JobText>> shown;
    QObject::connect(w.form->printSheet->memoModel(), &QAbstractItemModel::modelReset,
                     [&] { shown.push_back(w.form->printSheet->shownJob()); });
    w.form->actMake->trigger();
    QCOMPARE(shown.size(), std::size_t(2));
    QVERIFY(!shown[0]);
    QVERIFY(shown[1] == w.form->JobLines && shown[1] != first);
    // Right after the compile the memo holds every line and shows the first.
    QCOMPARE(w.form->printSheet->memoModel()->rowCount(), static_cast<int>(w.form->JobLines->lineCount()));
    QCOMPARE(w.form->JobLines->lineCount(), std::size_t(1 + 400 * 11 + 3));
    const auto* memo = w.form->printSheet->findChild<QAbstractItemView*>(QStringLiteral("jobMemo"));
    const QModelIndex top = memo->indexAt(QPoint(4, 4));
    QVERIFY(top.isValid());
    QCOMPARE(top.row(), 0);
  }
};

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
