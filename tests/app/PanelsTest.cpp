/*
 * Tests the adjustment sheets of TMainForm through the Window fixture, which loads a picture, lets
 * the event loop run with settle() and returns the shown picture with view(). Each case changes a
 * sheet's settings, settles, and compares the view with the same imaging routines applied by hand
 * to a copy of the loaded picture. Pressing Apply moves the preview into CommittedImage and
 * HistoryList and resets some of the sheet's controls; later previews then build on that committed
 * picture. Shown reads a sheet's value label, and after returns a routine's result on a copy, so
 * the base picture stays as it was.
 */
#include <QElapsedTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include "imaging/Dither.h"
#include "imaging/Effects.h"
#include "imaging/PhotoDither.h"
#include "imaging/Tone.h"
#include "job/DmplJob.h"
#include "tests/app/WindowFixtures.h"

using namespace velmar;
using namespace velmar::testing;

class PanelsTest : public QObject {
  Q_OBJECT

  static QString Shown(QWidget* sheet, const char* label) {
    // Returns the text of the label with the given objectName on the sheet.
    return sheet->findChild<QLabel*>(QString::fromLatin1(label))->text();
  }

  static Picture after(const Picture& base, void (*routine)(Picture&)) {
    Picture p = base;
    routine(p);
    return p;
  }

 private slots:
  // Every entry of the list of operations, and every choice of one, has
  // the window's caption; the photo dither box lists the choices in order.
  void everyOperationHasItsCaption() {
    // Each operation, and each choice within one, must have a non-empty window caption; a failure
    // prints the internal name.
    for (const Operation& op : Operations()) {
      QVERIFY2(!OperationTexts::caption(op.name).isEmpty(), op.name.data());
      for (const std::string_view choice : op.choices)
        QVERIFY2(!OperationTexts::choice(op.name, choice).isEmpty(), std::string(choice).c_str());
    }
    Window w;
    auto* box = w.form->binarySheet->findChild<QComboBox*>(QStringLiteral("photoDitherBox"));
    QVERIFY(box);
    const auto& choices = OperationNamed("dither").choices;
    // The box has one extra entry ahead of the dither choices, so item 1 is the first choice.
    QCOMPARE(box->count(), 1 + static_cast<int>(choices.size()));
    QCOMPARE(box->itemText(1), OperationTexts::choice("dither", choices.front()));
    // The Edit menu's entries name their operations.
    QCOMPARE(w.form->actRotateClockwise->text(), OperationTexts::choice("rotate", "90"));
    QCOMPARE(w.form->actNegative->text(), OperationTexts::caption("negative"));
  }

  void brightnessAndContrastAtZeroRunNothing() {
    Window w;
    const Picture photo = Varied(24, 16);
    w.load(photo);
    // With contrast at 0 only the brightness routine runs, so the expected picture is built with
    // AdjustBrightness alone.
    w.form->brightnessSheet->setValues({10, 0});
    w.settle();
    Picture expected = photo;
    AdjustBrightness(expected, 10);
    QVERIFY(w.view() == expected);
    QCOMPARE(Shown(w.form->brightnessSheet, "brightnessValue"), QStringLiteral("10"));
    w.form->brightnessSheet->setValues({10, -25});  // contrast on top of the brightness
    w.settle();
    AdjustContrast(expected, -25);
    QVERIFY(w.view() == expected);
    QCOMPARE(Shown(w.form->brightnessSheet, "contrastValue"), QStringLiteral("-25"));
    // With both values at 0 the view is the loaded picture unchanged.
    w.form->brightnessSheet->setValues({0, 0});
    w.settle();
    QVERIFY(w.view() == photo);
  }

  void rgbAtZeroStillLiftsEveryChannel() {
    Window w;
    // The RGB sheet at 0 still adds 1 to each channel, capped at 255: 0 becomes 1, 254 becomes 255
    // and 255 stays 255.
    w.load(MakePicture({{Gray(0), Gray(255), {10, 254, 100}}}));
    w.form->showSheet(TMainForm::Sheet::Rgb);
    w.settle();
    QVERIFY(w.view() == MakePicture({{Gray(1), Gray(255), {11, 255, 101}}}));
    QCOMPARE(Shown(w.form->rgbSheet, "RValue"), QStringLiteral("0"));
  }

  void binaryPanelRunsItsRoutinesInOrder() {
    Window w;
    const Picture photo = Varied(33, 21);
    w.load(photo);
    w.form->showSheet(TMainForm::Sheet::Binary);
    w.settle();
    // On opening, the binary sheet's level reads 127.
    QCOMPARE(Shown(w.form->binarySheet, "levelValue"), QStringLiteral("127"));
    BinarySettings chosen = w.form->binarySheet->settings();
    // The ticked boxes run in a fixed order: gray scale, then Floyd-Steinberg, then binarize at
    // level 127 in mode 1.
    chosen.grayScale = chosen.floydSteinberg = chosen.binarize = true;
    chosen.mode = 1;
    w.form->binarySheet->setSettings(chosen);
    w.settle();
    Picture expected = photo;
    MakeGrayScale(expected);
    DitherFloydSteinberg(expected);
    MakeBinary(expected, 127, 1);
    QVERIFY(w.view() == expected);

    // Apply: the threshold goes to 0, gray and threshold are cleared, the
    // dithers stay ticked and preview again on the new committed picture.
    w.form->binarySheet->pressApply();
    w.settle();
    const BinarySettings reset = w.form->binarySheet->settings();
    QCOMPARE(reset.level, 0);
    QCOMPARE(Shown(w.form->binarySheet, "levelValue"), QStringLiteral("0"));
    QVERIFY(reset.floydSteinberg);
    QVERIFY(!reset.grayScale && !reset.binarize);
    QCOMPARE(reset.mode, 0);
    QVERIFY(w.form->CommittedImage == expected);
    QVERIFY(w.view() == after(expected, DitherFloydSteinberg));
    // The history then holds two pictures: the loaded one and the applied one.
    QCOMPARE(w.form->HistoryList.count(), 2);
  }

  void photoDitherRunsAfterTheFiveBoxesWithItsSerpentine() {
    Window w;
    const Picture photo = Varied(29, 17);
    w.load(photo);
    w.form->showSheet(TMainForm::Sheet::Binary);
    w.settle();
    auto* choice = w.form->binarySheet->findChild<QComboBox*>(QStringLiteral("photoDitherBox"));
    auto* serpentine = w.form->binarySheet->findChild<QCheckBox*>(QStringLiteral("serpentineBox"));
    QVERIFY(choice && serpentine);
    // Nine entries: entry 0 plus eight choices. Indexes 1 to 7 pick DiffusionKernel(index - 1),
    // and index 8 picks the Bayer 8x8 dither.
    QCOMPARE(choice->count(), 9);
    const struct {
      int index;
      bool serpentine;
    } cases[] = {{1, false}, {3, true}, {7, false}, {8, false}};
    for (const auto& c : cases) {
      choice->setCurrentIndex(c.index);
      serpentine->setChecked(c.serpentine);
      w.settle();
      Picture expected = photo;
      if (c.index == 8) {
        DitherBayer8x8(expected);
      } else {
        DitherDiffusion(expected, static_cast<DiffusionKernel>(c.index - 1), c.serpentine);
      }
      QVERIFY2(w.view() == expected, qPrintable(QString::number(c.index)));
    }
    // Grey first, as the boxes above always run before it.
    BinarySettings s = w.form->binarySheet->settings();
    s.grayScale = true;
    // photoDither 2 gives kernel index 1, which is JarvisJudiceNinke.
    s.photoDither = 2;
    s.serpentine = false;
    w.form->binarySheet->setSettings(s);
    w.settle();
    Picture expected = photo;
    MakeGrayScale(expected);
    DitherDiffusion(expected, DiffusionKernel::JarvisJudiceNinke);
    QVERIFY(w.view() == expected);
  }

  void effectsAndDitheringPanels() {
    Window w;
    const Picture photo = Varied(20, 14);
    w.load(photo);
    w.form->showSheet(TMainForm::Sheet::Effects);
    EffectSettings effects;
    effects.blur = effects.sepia = true;
    effects.sepiaDepth = 20;
    effects.gaussCount = 3;  // its box is off: no change, but a rebuild
    w.form->effectsSheet->setSettings(effects);
    w.settle();
    Picture expected = photo;
    EffectBlur(expected);
    EffectSepia(expected, 20);
    QVERIFY(w.view() == expected);

    // Apply clears the boxes and the depth and count; the view is unchanged because the committed
    // picture equals the preview.
    w.form->effectsSheet->pressApply();
    w.settle();
    const EffectSettings reset = w.form->effectsSheet->settings();
    QVERIFY(!reset.blur && !reset.sepia);
    QCOMPARE(reset.sepiaDepth, 0);
    QCOMPARE(reset.gaussCount, 0);
    QVERIFY(w.view() == expected);

    // On opening, this sheet reads dither 255, min 0 and max 255.
    w.form->showSheet(TMainForm::Sheet::Dithering);
    w.settle();
    QCOMPARE(Shown(w.form->ditheringSheet, "ditherValue"), QStringLiteral("255"));
    QCOMPARE(Shown(w.form->ditheringSheet, "minValue"), QStringLiteral("0"));
    QCOMPARE(Shown(w.form->ditheringSheet, "maxValue"), QStringLiteral("255"));
    // The values are min 0, max 255 and dither 8, passed to DitherLevels in that order.
    w.form->ditheringSheet->setValues({0, 255, 8});
    w.settle();
    Picture levels = expected;
    DitherLevels(levels, 0, 255, 8);
    QVERIFY(w.view() == levels);
    // After Apply, dither returns to 255 and the leveled picture is committed.
    w.form->ditheringSheet->pressApply();
    w.settle();
    QCOMPARE(w.form->ditheringSheet->values().dither, 255);
    QVERIFY(w.form->CommittedImage == levels);
  }

  void leavingAPanelDropsItsPreviewBeforeCompile() {
    Window w;
    const Picture photo = Varied(12, 5);
    w.load(photo);
    w.form->brightnessSheet->setValues({50, 0});
    w.settle();
    QVERIFY(!(w.view() == photo));
    // Leaving the sheet drops its preview at once, so the view and the compiled job both come from
    // the committed picture. With passes and pixel size at 1, the job equals CompileDmpl(photo, 1,
    // 1).
    w.form->showSheet(TMainForm::Sheet::Print);
    QVERIFY(w.view() == photo);
    w.form->actMake->trigger();
    QCOMPARE(w.form->JobLines->joined(), CompileDmpl(photo, 1, 1).joined());
    // Back on the panel the preview comes back with its settings.
    w.form->showSheet(TMainForm::Sheet::BrightnessContrast);
    w.settle();
    Picture expected = photo;
    AdjustBrightness(expected, 50);
    QVERIFY(w.view() == expected);
  }

  void savingDuringAPreviewWritesThePreview() {
    Window w;
    const Picture photo = Varied(12, 9);
    w.load(photo);
    w.form->brightnessSheet->setValues({-40, 0});  // not built yet when Save runs
    // The FakeUi returns this path from its save dialog.
    w.ui.nextSaveName = w.path("preview.bmp");
    // Save writes the preview even though no settle has built it yet.
    w.form->actSaveFile->trigger();
    Picture expected = photo;
    AdjustBrightness(expected, -40);
    QVERIFY(PictureFromImage(QImage(w.path("preview.bmp"))) == expected);
  }

  void applyWithNothingLoadedResetsNothing() {
    Window w;
    // With no picture loaded, Apply reports the size error, keeps the slider at 20 and adds
    // nothing to the history.
    w.form->brightnessSheet->setValues({20, 0});
    w.form->brightnessSheet->pressApply();
    QCOMPARE(w.ui.errors, QStringList{QStringLiteral("Неверный размер картинки.")});
    QCOMPARE(w.form->brightnessSheet->values().brightness, 20);
    QCOMPARE(w.form->HistoryList.count(), 0);
  }

  void undoThenSliderBuildsOnTheCommittedPicture() {
    Window w;
    const Picture L = Varied(10, 8);
    w.load(L);
    w.form->brightnessSheet->setValues({10, 0});
    w.form->brightnessSheet->pressApply();  // A = L + brightness 10
    w.settle();
    const Picture A = w.form->CommittedImage;
    w.form->brightnessSheet->setValues({20, 0});
    w.form->brightnessSheet->pressApply();  // B = A + brightness 20
    w.settle();
    const Picture B = w.form->CommittedImage;

    // Undo changes the view to A, but the next preview still builds on B, which stays committed.
    w.form->actUndo->trigger();
    QVERIFY(w.view() == A);
    w.form->brightnessSheet->setValues({5, 0});
    w.settle();
    Picture onB = B;
    AdjustBrightness(onB, 5);
    QVERIFY(w.view() == onB);

    w.form->actUndo->trigger();  // shows L (index 0)
    w.form->actRedo->trigger();  // shows A again
    // Apply commits the picture being shown, here A at history index 1, and later previews build
    // on it.
    w.form->actApply->trigger();
    QVERIFY(w.form->CommittedImage == A);
    QCOMPARE(w.form->HistoryIndex(), 1);
    w.form->brightnessSheet->setValues({6, 0});
    w.settle();
    Picture onA = A;
    AdjustBrightness(onA, 6);
    QVERIFY(w.view() == onA);
  }

  void changesDuringABusyPreviewAreCoalesced() {
    // Many changes before the event loop comes round build one preview, of
    // the newest settings.
    Window w;
    const Picture photo = Varied(40, 30);
    w.load(photo);
    w.form->showSheet(TMainForm::Sheet::Binary);
    BinarySettings s = w.form->binarySheet->settings();
    s.floydSteinberg = true;
    w.form->binarySheet->setSettings(s);
    w.settle();
    // Previews built so far, so that only the builds caused by the loop below are counted.
    const int built = w.form->previewsBuilt();
    // 52 level changes (255, 250, ..., 0) and the binarize tick all arrive before one settle,
    // which builds a single preview at level 0.
    for (int level = 255; level >= 0; level -= 5) {
      s.level = level;
      w.form->binarySheet->setSettings(s);
    }
    s.binarize = true;
    w.form->binarySheet->setSettings(s);
    w.settle();
    QCOMPARE(w.form->previewsBuilt() - built, 1);
    Picture expected = photo;
    DitherFloydSteinberg(expected);
    MakeBinary(expected, 0, 0);
    QVERIFY(w.view() == expected);
    QCOMPARE(Shown(w.form->binarySheet, "levelValue"), QStringLiteral("0"));
  }
};

QTEST_MAIN(PanelsTest)
#include "PanelsTest.moc"
