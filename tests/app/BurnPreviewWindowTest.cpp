// The print sheet's burn preview, the memo line it marks, and the job's
// figures.
#include <QTest>

#include "job/BurnPreview.h"
#include "job/DmplJob.h"
#include "job/JobFigures.h"
#include "tests/app/WindowFixtures.h"
#include "workspace/PictureFiles.h"

using namespace velmar;
using namespace velmar::testing;

class BurnPreviewWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // With an all-white picture and an all-white preview, the frame colour is the only thing that
  // can differ at the top edge, checked at the middle column of the picture's rectangle.
  void thePreviewIsFramedOnTheBlackMargin() {
    Window w;
    w.form->resize(800, 620);
    Picture white(40, 20);
    // Each row is 3 bytes per pixel, so 3 × width bytes turn every pixel white.
    for (int y = 0; y < white.height(); ++y) std::fill(white.row(y), white.row(y) + 3 * white.width(), 0xff);
    w.load(white);
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->actMake->trigger();  // nothing burns: an all-white preview
    // Grabs the widget again on each call, so each comparison sees the state after the latest
    // toggle.
    auto edgePixel = [&] {
      const QImage shot = w.form->image->grab().toImage();
      const QRect r = w.form->image->pictureRect();
      return shot.pixel(r.left() + r.width() / 2, r.top());
    };
    QCOMPARE(edgePixel(), qRgb(255, 255, 255));
    w.form->printSheet->setBurnPreviewShown(true);
    QCOMPARE(edgePixel(), TImageAndMore::kPreviewFrame);
    w.form->printSheet->setBurnPreviewShown(false);
    QCOMPARE(edgePixel(), qRgb(255, 255, 255));
  }

  void theBoxShowsThePreviewAndLeavesThePictureAlone() {
    Window w;
    const Picture photo = Varied(40, 24);
    w.load(photo);
    w.form->showSheet(TMainForm::Sheet::Print);
    // The preview can only be offered once a job exists, and a compile makes it available without
    // switching it on.
    QVERIFY(!w.form->printSheet->burnPreviewAvailable());  // no job yet
    QVERIFY(!w.form->printSheet->burnPreviewShown());
    w.form->printSheet->setPixelSize(3);
    w.form->printSheet->setPasses(2);
    w.form->actMake->trigger();
    QVERIFY(w.form->printSheet->burnPreviewAvailable());
    QVERIFY(!w.form->printSheet->burnPreviewShown());

    w.form->printSheet->setBurnPreviewShown(true);
    // Built from the same pixel size (3) and passes (2) set above, and the picture's 40 × 24.
    const Picture expected = BurnPreview(*w.form->JobLines, {3, 2, 40, 24});
    QVERIFY(w.form->image->shownPicture() == expected);
    QVERIFY(!(expected == photo));
    QVERIFY(w.view() == photo);  // the view picture is untouched
    // Showing the preview adds no history step.
    QCOMPARE(w.form->HistoryList.count(), 1);

    // Saving and compiling while it shows use the picture, not the preview.
    w.ui.nextSaveName = w.path(QStringLiteral("saved.bmp"));
    w.form->actSaveFile->trigger();
    QVERIFY(LoadPictureFile(w.path(QStringLiteral("saved.bmp"))) == photo);
    w.form->printSheet->setPasses(1);
    w.form->actMake->trigger();
    // The job must equal a compile of the photo itself at 3 and 1 pass, proving the preview was
    // not compiled.
    QCOMPARE(w.form->JobLines->joined(), CompileDmpl(photo, 3, 1).joined());
    // The new compile refreshed the preview it kept showing.
    QVERIFY(w.form->printSheet->burnPreviewShown());
    QVERIFY(w.form->image->shownPicture() == BurnPreview(*w.form->JobLines, {3, 1, 40, 24}));

    w.form->printSheet->setBurnPreviewShown(false);
    QVERIFY(!w.form->image->showsInstead());
    QVERIFY(w.form->image->shownPicture() == photo);
    QCOMPARE(w.form->HistoryList.count(), 1);

    // Leaving the print sheet takes the preview away.
    w.form->printSheet->setBurnPreviewShown(true);
    w.form->showSheet(TMainForm::Sheet::Rgb);
    QVERIFY(!w.form->printSheet->burnPreviewShown());
    QVERIFY(!w.form->image->showsInstead());
  }

  // At one pass, a picture of only black and white pixels is expected to preview as exactly
  // itself.
  void aTwoLevelPictureAtOnePassPreviewsAsItself() {
    Window w;
    Picture twoLevel(17, 9);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 17; ++x)
        if ((x * 7 + y * 3) % 5 < 2) std::fill_n(twoLevel.row(y) + 3 * x, 3, std::uint8_t{255});
    w.load(twoLevel);
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->actMake->trigger();
    w.form->printSheet->setBurnPreviewShown(true);
    QVERIFY(w.form->image->shownPicture() == twoLevel);
  }

  void selectingAMemoLineMarksItsSegment() {
    Window w;
    // Row 0 is white, black, black, white; row 1 is black, then three white.
    w.load(MakePicture({{Gray(255), Gray(0), Gray(0), Gray(255)}, {Gray(0), Gray(255), Gray(255), Gray(255)}}));
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->printSheet->setPixelSize(10);
    w.form->actMake->trigger();
    w.form->printSheet->setBurnPreviewShown(true);
    // Line 1 burns row 0, columns 1 and 2; line 2 row 1, column 0.
    w.form->printSheet->selectLine(1);
    // The mark is in picture pixels, not in the pixel size of 10.
    QCOMPARE(w.form->image->mark(), std::optional<QRect>(QRect(1, 0, 2, 1)));
    w.form->printSheet->selectLine(2);
    QCOMPARE(w.form->image->mark(), std::optional<QRect>(QRect(0, 1, 1, 1)));
    w.form->printSheet->selectLine(0);  // the header burns nothing
    QCOMPARE(w.form->image->mark(), std::nullopt);
    w.form->printSheet->selectLine(1);
    // Hiding the preview clears the mark even with a burning line selected.
    w.form->printSheet->setBurnPreviewShown(false);
    QCOMPARE(w.form->image->mark(), std::nullopt);
  }

  void theFiguresOfTheJobStandUnderTheMemo() {
    Window w;
    // Pixel size 2 makes the field 40 × 20 units; 10 rows of 40 units give 400 units burnt, and 1
    // header line, 10 runs and 3 closing lines make 14.
    w.load(Picture(20, 10));  // black: one run per row
    w.form->showSheet(TMainForm::Sheet::Print);
    // No figures stand under the memo before a compile.
    QCOMPARE(w.form->printSheet->figuresText(), QString());
    w.form->printSheet->setPixelSize(2);
    w.form->actMake->trigger();
    w.form->waitForFigures();
    const JobFigures f = FiguresOfJob(*w.form->JobLines);
    QCOMPARE(f.runs, std::uint64_t(10));
    const QString text = w.form->printSheet->figuresText();
    QVERIFY2(text.contains(QStringLiteral("Строк: 14, байт: %1").arg(f.bytes)), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Отрезков: 10, прожиг: 400 ед.")));
    QVERIFY(text.contains(QStringLiteral("Поле: 40 × 20 ед.")));
    QVERIFY(text.contains(QString::fromStdString(FormatDuration(WireSecondsRoundedUp(f.bytes)))));
    // Millimetres appear only once a step is set.
    QVERIFY(!text.contains(QStringLiteral("мм")));
    w.form->printSheet->setStepMm(0.5);
    // A step of 0.5 mm turns 40 × 20 units into 20,0 × 10,0 mm, with a decimal comma.
    QVERIFY(w.form->printSheet->figuresText().contains(QStringLiteral("= 20,0 × 10,0 мм")));
    // The new step is also kept in the window's settings.
    QCOMPARE(w.form->settings().stepMm, 0.5);
  }
};

QTEST_MAIN(BurnPreviewWindowTest)
#include "BurnPreviewWindowTest.moc"
