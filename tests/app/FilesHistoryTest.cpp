/*
 * Drives the main window through a fixture whose dialogs answer from a script, checking loading,
 * saving, plot export, picture edits, the undo history and the Russian wording of file errors.
 * Each slot builds a fresh Window, sets what the next dialog returns, triggers the form's actions,
 * then compares the shown picture, CommittedImage, HistoryList and the recorded dialogs and error
 * texts. After sheets are shown and most edits are triggered, settle() runs before the results are
 * read. The last three slots set the window's wording of a FileError against the English message
 * the same error carries for the command line.
 */
#include <QRegularExpression>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "imaging/Geometry.h"
#include "imaging/Tone.h"
#include "tests/app/WindowFixtures.h"
#include "workspace/PictureFiles.h"

using namespace velmar;
using namespace velmar::testing;

class FilesHistoryTest : public QObject {
  Q_OBJECT

 private slots:
  // A single load must fill every piece of state at once: the open dialog's filters, the view, the
  // committed picture, one history entry, the file name, the status line and the view rectangle.
  void loadSetsPictureHistoryNameViewAndStatus() {
    Window w;
    const Picture photo = Varied(640, 480);
    w.load(photo);
    QCOMPARE(w.ui.lastOpen.title, QStringLiteral("Ouvrir une image"));
    // The filter the dialog opens with shows every kind that loads; each
    // kind has its own filter after it.
    QCOMPARE(w.ui.lastOpen.filterIndex, 1);
    QCOMPARE(w.ui.lastOpen.filters[0].first, QStringLiteral("Картинка"));
    // The first filter's patterns are split on ';' and each sample name must match at least one of
    // them as a wildcard, so a missing extension fails with that name.
    const QStringList patterns = w.ui.lastOpen.filters[0].second.split(QLatin1Char(';'));
    for (const char* name : {"a.bmp", "a.jpg", "a.jpeg", "a.png", "a.gif", "a.tif", "a.tiff", "a.webp", "a.svg"}) {
      bool shown = false;
      for (const QString& p : patterns)
        shown = shown || QRegularExpression(QRegularExpression::wildcardToRegularExpression(p)).match(QLatin1String(name)).hasMatch();
      QVERIFY2(shown, name);
    }
    // One "every picture" filter first, then one per known format, so the count is 1 plus the size
    // of PictureFormats().
    QCOMPARE(w.ui.lastOpen.filters.size(), 1 + static_cast<int>(PictureFormats().size()));
    QCOMPARE(w.ui.lastOpen.filters[1].first, QStringLiteral("Bitmap (.bmp)"));
    QCOMPARE(w.ui.lastOpen.filters[2].first, QStringLiteral("Image JPEG (.jpg, .jpeg)"));
    QCOMPARE(w.ui.lastOpen.filters[3].second, QStringLiteral("*.png"));
    QVERIFY(w.ui.errors.isEmpty());
    QVERIFY(w.view() == photo);
    QVERIFY(w.form->CommittedImage == photo);
    QCOMPARE(w.form->HistoryList.count(), 1);
    QCOMPARE(w.form->HistoryIndex(), 0);
    QCOMPARE(w.form->CurrentFileName, w.path("photo.bmp"));
    // The status shows the full path in quotes and the size as width "на" height, here 640 на 480.
    QCOMPARE(w.form->statusText(), QStringLiteral("  \"%1\", 640 на 480 точек.").arg(w.path("photo.bmp")));
    const QRect g = w.form->image->geometry();
    QCOMPARE(w.form->ViewRect.left, g.left());
    // ViewRect.right is left plus width, one past the last column; a view at left 10 and 640 wide
    // gives right 650.
    QCOMPARE(w.form->ViewRect.right, g.left() + g.width());
  }

  // A cancelled dialog and an unreadable file must both leave the picture, history, name, status
  // and view rectangle as the previous load left them.
  void cancelledOrFailedLoadChangesNothing() {
    Window w;
    const Picture photo = Varied(20, 10);
    w.load(photo);
    const QString status = w.form->statusText();
    const auto home = w.form->ViewRect;
    // The geometry is moved after the load so that any reset of ViewRect from the widget would
    // show up as a changed left or right below.
    w.form->image->setGeometry(5, 6, 70, 80);  // a zoom since the load

    w.ui.nextOpenName.clear();  // cancel
    w.form->actLoadFile->trigger();

    QFile bad(w.path("broken.bmp"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The file opens with the BMP signature letters but has no valid header after them, so the
    // loader names the kind as BMP while refusing it.
    bad.write("BM this is not a bitmap");
    bad.close();
    w.ui.nextOpenName = w.path("broken.bmp");
    w.form->actLoadFile->trigger();
    QCOMPARE(w.ui.errors.size(), 1);
    QCOMPARE(w.ui.lastCaption, QStringLiteral("DM/PL Laser Velmar"));
    // The file and what is wrong with it, with the full stop the box adds.
    QCOMPARE(w.ui.errors[0], QStringLiteral("Не удалось прочитать картинку \"") + w.shown("broken.bmp") +
                                 QStringLiteral("\". Файл не является исправной картинкой BMP."));

    // The earlier 20 by 10 picture must still be shown and committed after both attempts.
    QVERIFY(w.view() == photo);
    QVERIFY(w.form->CommittedImage == photo);
    QCOMPARE(w.form->HistoryList.count(), 1);
    QCOMPARE(w.form->CurrentFileName, w.path("photo.bmp"));
    QCOMPARE(w.form->statusText(), status);
    QCOMPARE(w.form->ViewRect.left, home.left);
    QCOMPARE(w.form->ViewRect.right, home.right);
  }

  // A warning is not a failure: the cut JPEG reaches the view and history, and only one error box
  // reports the damage.
  void damagedPictureLoadsWithAWarningNamingTheDamage() {
    Window w;
    // A JPEG cut short: libjpeg fills the rest with grey and says so.
    const Picture photo = Varied(64, 48);
    QVERIFY(ImageFromPicture(photo).save(w.path("whole.jpg"), "jpg"));
    QFile whole(w.path("whole.jpg"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(w.path("cut.jpg"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    // Dropping the last 300 bytes removes the end of the compressed data, which is what makes the
    // decoder report a premature end.
    cut.write(bytes.left(bytes.size() - 300));
    cut.close();
    w.ui.nextOpenName = w.path("cut.jpg");
    w.form->actLoadFile->trigger();
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY2(w.ui.errors[0].contains(QStringLiteral("cut.jpg")), qPrintable(w.ui.errors[0]));
    QVERIFY2(w.ui.errors[0].contains(QStringLiteral("Premature end of JPEG file")), qPrintable(w.ui.errors[0]));
    // The picture is there all the same.
    QCOMPARE(w.view().width(), 64);
    QCOMPARE(w.form->CurrentFileName, w.path("cut.jpg"));
    QCOMPARE(w.form->HistoryList.count(), 1);

    // A sound PNG with a transparent half loads without a word, laid on white.
    QImage logo(4, 2, QImage::Format_ARGB32);
    logo.fill(qRgba(0, 0, 0, 255));
    for (int y = 0; y < 2; ++y) logo.setPixel(3, y, qRgba(0, 0, 0, 0));
    QVERIFY(logo.save(w.path("logo.png"), "png"));
    w.ui.nextOpenName = w.path("logo.png");
    w.form->actLoadFile->trigger();
    // Still one error: the count includes the cut JPEG's warning, so the sound PNG adds none.
    QCOMPARE(w.ui.errors.size(), 1);
    // Column 3 was fully transparent black; composed on white it comes out as 255, 255, 255 while
    // the opaque columns stay black.
    QVERIFY(w.view() == MakePicture({{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}},
                                     {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}}}));
  }

  // An SVG that draws a bitmap from another file loads, but the outside file is left undrawn and
  // its path is named in the one error.
  void anSvgsOutsidePicturesAreNamedAndLeftOut() {
    Window w;
    const QString outside = w.writeBmp(QStringLiteral("outside.bmp"), Uniform(4, 4, {0, 0, 0}));
    QFile svg(w.path("logo.svg"));
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                             "width=\"8\" height=\"8\"><image width=\"8\" height=\"8\" xlink:href=\"%1\"/></svg>")
                  .arg(outside)
                  .toUtf8());
    svg.close();
    w.ui.nextOpenName = w.path("logo.svg");
    w.form->actLoadFile->trigger();
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY2(w.ui.errors[0].contains(outside), qPrintable(w.ui.errors[0]));
    // Only the white 8 by 8 background remains, which shows the outside black picture was not
    // drawn.
    QVERIFY(w.view() == Uniform(8, 8, {255, 255, 255}));
    QCOMPARE(w.form->CurrentFileName, w.path("logo.svg"));
  }

  // The size sheet and the print sheet share the step and the pixel size, and applying a size is
  // one history step that undo reverses.
  void sizeSheetResamplesToTheMmTypedAndUndoGivesTheSizeBack() {
    Window w;
    const Picture photo = Varied(40, 30);
    w.load(photo);
    w.form->showSheet(TMainForm::Sheet::Size);
    w.settle();
    SizeSheet* size = w.form->sizeSheet;
    // The step is typed with a comma and reaches the print sheet; the pixel
    // size is shared the other way round.
    auto* step = size->findChild<QLineEdit*>(QStringLiteral("sizeStepEdit"));
    QVERIFY(step);
    step->clear();
    // The comma is the Russian decimal sign, set as the default locale at startup, so "0,05" reads
    // as 0.05.
    QTest::keyClicks(step, QStringLiteral("0,05"));
    QCOMPARE(w.form->printSheet->stepMm(), 0.05);
    w.form->printSheet->setPixelSize(2);
    QCOMPARE(size->pixelSize(), 2);
    // A pixel is 0.1 mm: 40 x 30 pixels burn 4 x 3 mm. 10 mm wide, ratio
    // kept: 100 x 75 pixels.
    size->setWidthMm(10);
    const auto target = size->target();
    QVERIFY(target);
    QCOMPARE(target->width, 100);
    QCOMPARE(target->height, 75);
    QVERIFY2(size->resultText().contains(QStringLiteral("254 dpi")), qPrintable(size->resultText()));
    size->pressApply();
    w.settle();
    QCOMPARE(w.view().width(), 100);
    QCOMPARE(w.form->CommittedImage.height(), 75);
    QCOMPARE(w.form->HistoryList.count(), 2);

    // A turn is one more step; undo gives each earlier size back.
    w.form->actRotateClockwise->trigger();
    w.settle();
    // The clockwise turn swaps the sides, so 100 by 75 becomes 75 by 100.
    QCOMPARE(w.view().width(), 75);
    QCOMPARE(w.view().height(), 100);
    w.form->actUndo->trigger();
    QCOMPARE(w.view().width(), 100);
    w.form->actUndo->trigger();
    // Two undos step back over the turn and the resize to the loaded picture.
    QVERIFY(w.view() == photo);
    QVERIFY(w.ui.errors.isEmpty());

    // Not a positive number: refused on the spot, the print sheet keeps 0,05.
    step->clear();
    // Two commas make the text no number at all, so it must be refused without reaching the print
    // sheet.
    QTest::keyClicks(step, QStringLiteral("0,0,5"));
    QVERIFY(size->stepRefused());
    QCOMPARE(w.form->printSheet->stepMm(), 0.05);
  }

  void negativeMirrorAndCropAreHistorySteps() {
    Window w;
    const Picture photo = Varied(12, 8);
    w.load(photo);
    w.form->actNegative->trigger();
    w.settle();
    // Negative maps each channel to 255 minus itself.
    QCOMPARE(PixelAt(w.view(), 3, 2).r, 255 - PixelAt(photo, 3, 2).r);
    w.form->actMirrorLeftRight->trigger();
    w.settle();
    // After the left-right mirror, column 0 of a 12-wide picture holds what was column 11, still
    // negated by the previous step.
    QCOMPARE(PixelAt(w.view(), 0, 2).g, 255 - PixelAt(photo, 11, 2).g);
    QVERIFY(w.form->cropTo(2, 1, 5, 4));
    // Starting at column 10 with width 5 reaches column 15 of a 12-wide picture, so this crop is
    // refused and leaves the 5-wide result alone.
    QVERIFY(!w.form->cropTo(10, 1, 5, 4));  // outside: nothing happens
    QCOMPARE(w.view().width(), 5);
    // Four entries: the load, the negative, the mirror and the one accepted crop.
    QCOMPARE(w.form->HistoryList.count(), 4);
    w.form->actUndo->trigger();
    QCOMPARE(w.view().width(), 12);
  }

  void aFrameDraggedOnTheViewCropsToThePixelsUnderIt() {
    Window w;
    const Picture photo = Varied(40, 20);
    w.load(photo);
    w.settle();
    // 400 by 200 screen pixels over a 40 by 20 picture gives exactly 10 screen pixels for each
    // picture pixel.
    w.form->image->setGeometry(0, 0, 400, 200);  // ten screen pixels a picture pixel
    const QRect r = w.form->image->pictureRect();
    QCOMPARE(r, QRect(0, 0, 400, 200));
    // From the middle of pixel (29, 14) up to the middle of pixel (10, 5):
    // every pixel the frame touches stays.
    auto at = [&](double px, double py) {
      // Converts a position in picture pixels to a screen point; 29.5 becomes 295 and 14.5 becomes
      // 145.
      return QPoint(r.left() + static_cast<int>(px * r.width() / 40), r.top() + static_cast<int>(py * r.height() / 20));
    };
    // The frame is dragged from bottom right to top left, so the crop must order the corners
    // itself.
    const QPoint from = at(29.5, 14.5), to = at(10.5, 5.5);
    w.form->actCropByFrame->setChecked(true);
    w.form->beginCropFrame(from.x(), from.y());
    QVERIFY(w.form->framingCrop());
    w.form->moveCropFrame(to.x(), to.y());
    QVERIFY(w.form->endCropFrame());
    // Ending a frame crop unchecks the crop-by-frame action, so each frame crop needs the action
    // checked again.
    QVERIFY(!w.form->actCropByFrame->isChecked());
    Picture expected = photo;
    // The frame touches columns 10 to 29 and rows 5 to 14, which is 20 by 10 starting at (10, 5).
    QVERIFY(Crop(expected, 10, 5, 20, 10));
    QCOMPARE(QSize(w.view().width(), w.view().height()), QSize(20, 10));
    QVERIFY(w.view() == expected);
    QCOMPARE(w.form->HistoryList.count(), 2);
    // A click without a frame crops nothing.
    w.form->beginCropFrame(from.x(), from.y());
    // Beginning and ending at the same point makes no frame, so no crop and no history entry
    // follow.
    QVERIFY(!w.form->endCropFrame());
    QCOMPARE(w.form->HistoryList.count(), 2);
  }

  void saveProposesNamesAndWritesTheView() {
    Window w;
    w.ui.nextSaveName.clear();
    w.form->actSaveFile->trigger();
    // With nothing loaded the proposed name is the no-file text plus the format's extension.
    QCOMPARE(w.ui.lastSave.fileName, QStringLiteral("Файл не загружен.bmp"));
    QCOMPARE(w.ui.lastSave.defaultExt, QStringLiteral("bmp"));
    // The filter index counts from 1: index 1 is filters[0], the bitmap filter, and the plot
    // export below uses 4 for filters[3].
    QCOMPARE(w.ui.lastSave.filterIndex, 1);
    QCOMPARE(w.ui.lastSave.title, QStringLiteral("Enregistrer une image"));
    QCOMPARE(w.ui.lastSave.filters.size(), 5);
    QCOMPARE(w.ui.lastSave.filters[3].first, QStringLiteral("HP/GL Plt"));
    QCOMPARE(w.ui.lastSave.filters[4].second, QStringLiteral("*.png"));

    const Picture photo = Varied(30, 20);
    w.load(photo, QStringLiteral("a.b.bmp"));
    // The dialog returns a name without extension, and the file must be written as copy.bmp.
    w.ui.nextSaveName = w.path("copy");  // no extension: ".bmp" is added
    w.form->actSaveFile->trigger();
    // The proposal is the loaded file's own name, with the dot inside it kept.
    QCOMPARE(w.ui.lastSave.fileName, QStringLiteral("a.b.bmp"));
    QVERIFY(w.ui.errors.isEmpty());
    QVERIFY(PictureFromImage(QImage(w.path("copy.bmp"))) == photo);
  }

  // Exporting plot text replaces JobLines with the plot commands but must leave the print sheet's
  // shown job and its Print button as they were.
  void plotExportLeavesTheMemoAndPrintAlone() {
    Window w;
    w.form->actMake->trigger();  // the memo shows this job
    const auto compiled = w.form->JobLines;
    // Print is disabled by hand first so that any re-enabling by the export would fail the check
    // at the end.
    w.form->printSheet->setButtonEnabled(PrintButton::Print, false);
    w.ui.nextSaveName = w.path("out");
    w.form->actPltSave->trigger();
    QCOMPARE(w.ui.lastSave.fileName, QStringLiteral("Файл не загружен.plt"));
    QCOMPARE(w.ui.lastSave.filterIndex, 4);
    QCOMPARE(w.ui.lastSave.defaultExt, QStringLiteral("plt"));
    QFile plt(w.path("out.plt"));
    QVERIFY(plt.open(QIODevice::ReadOnly));
    const QByteArray text = plt.readAll();
    // Each plot line ends in a carriage return and line feed; the export holds 22 of them and
    // closes with the pen put away.
    QCOMPARE(text.count("\r\n"), 22);
    QVERIFY(text.endsWith("LT;\r\nSP0;\r\n"));
    QVERIFY(w.form->JobLines != compiled);
    QCOMPARE(w.form->printSheet->shownJob(), compiled);
    QVERIFY(!w.form->printSheet->buttonEnabled(PrintButton::Print));

    // Cancelled: nothing written, the plot text stays the job. (Closed
    // first: Windows removes no file that is open.)
    plt.close();
    QVERIFY(QFile::remove(w.path("out.plt")));
    w.ui.nextSaveName.clear();
    w.form->actPltSave->trigger();
    QVERIFY(!QFile::exists(w.path("out.plt")));
    // After a cancelled save JobLines still holds the earlier plot text, which opens with "IN;"
    // and a carriage return.
    QCOMPARE(w.form->JobLines->line(0).substr(0, 4), std::string_view("IN;\r"));
  }

  void historyWalksBackAndForth() {
    Window w;
    const Picture L = Varied(16, 12);
    w.load(L);
    // The RGB sheet's preview changes the picture, so each Apply commits a picture that differs
    // from the previous one.
    w.form->showSheet(TMainForm::Sheet::Rgb);  // "RGB": every preview lifts the channels
    w.settle();
    w.form->rgbSheet->pressApply();
    w.settle();
    const Picture A = w.form->CommittedImage;
    // Showing the sheet again previews on the new committed picture.
    w.form->showSheet(TMainForm::Sheet::BrightnessContrast);
    w.form->showSheet(TMainForm::Sheet::Rgb);
    w.settle();
    w.form->rgbSheet->pressApply();
    w.settle();
    const Picture B = w.form->CommittedImage;
    QCOMPARE(w.form->HistoryList.count(), 3);
    QCOMPARE(w.form->HistoryIndex(), 2);
    QVERIFY(!(A == L) && !(B == A));

    w.form->actUndo->trigger();
    QVERIFY(w.view() == A);
    w.form->actUndo->trigger();
    QVERIFY(w.view() == L);
    // A third undo at entry 0 stays at entry 0, as a third redo later stays at entry 2.
    w.form->actUndo->trigger();
    QVERIFY(w.view() == L);
    QCOMPARE(w.form->HistoryIndex(), 0);
    w.form->actRedo->trigger();
    w.form->actRedo->trigger();
    w.form->actRedo->trigger();
    QVERIFY(w.view() == B);
    QCOMPARE(w.form->HistoryIndex(), 2);
    QVERIFY(w.form->CommittedImage == B);

    // Destroy removes the shown entry and shows the one before it.
    w.form->actDestroy->trigger();
    QCOMPARE(w.form->HistoryList.count(), 2);
    QCOMPARE(w.form->HistoryIndex(), 1);
    QVERIFY(w.view() == A);
    // Destroy changes the shown entry only; the committed picture remains B even though A is now
    // shown.
    QVERIFY(w.form->CommittedImage == B);  // untouched
    w.form->actDestroy->trigger();
    // The second destroy here has nothing to remove, since the first entry is never removed.
    w.form->actDestroy->trigger();  // entry 0 stays
    QCOMPARE(w.form->HistoryList.count(), 1);
    QVERIFY(w.view() == L);
  }

  // With no picture, undo, redo, apply and destroy do nothing and say nothing, while an RGB Apply
  // reports a wrong picture size.
  void commandsWithNothingLoaded() {
    Window w;
    for (QAction* a : {w.form->actUndo, w.form->actRedo, w.form->actApply, w.form->actDestroy}) a->trigger();
    QVERIFY(w.ui.errors.isEmpty());
    QCOMPARE(w.form->HistoryList.count(), 0);
    w.form->showSheet(TMainForm::Sheet::Rgb);
    w.form->rgbSheet->setValues({30, 0, 0});
    w.form->rgbSheet->pressApply();
    QCOMPARE(w.ui.errors, QStringList{QStringLiteral("Неверный размер картинки.")});
    // The refused apply keeps the sheet's typed values, so the operator can apply them once a
    // picture is loaded.
    QCOMPARE(w.form->rgbSheet->values().red, 30);  // nothing reset
    QCOMPARE(w.form->HistoryList.count(), 0);
    QVERIFY(w.form->CommittedImage.empty());
  }

  // File errors reach the error box in the window's words, with the file and
  // the reason; the command line keeps the core's English message.
  void fileErrorsAreWordedByTheWindow() {
    // Three failures in a row: opening a missing file, saving with nothing loaded, and saving into
    // a folder that does not exist.
    Window w;
    const QString missing = w.path(QStringLiteral("missing.bmp"));
    w.ui.nextOpenName = missing;
    w.form->actLoadFile->trigger();
    // Saving with no picture loaded.
    w.ui.nextSaveName = w.path(QStringLiteral("empty.bmp"));
    w.form->actSaveFile->trigger();
    // Saving into a folder that is not there.
    w.load(Varied(4, 3));
    const QString nowhere = w.path(QStringLiteral("no-such-folder/out.bmp"));
    w.ui.nextSaveName = nowhere;
    w.form->actSaveFile->trigger();
    QCOMPARE(w.ui.errors.size(), 3);
    // The box shows the path with the system's separators, and the box text ends with a full stop.
    QCOMPARE(w.ui.errors[0], QStringLiteral("Не удалось открыть файл \"%1\". Нет такого файла или папки.").arg(QDir::toNativeSeparators(missing)));
    QCOMPARE(w.ui.errors[1], QStringLiteral("Нет картинки для сохранения."));
    QVERIFY2(w.ui.errors[2].startsWith(QStringLiteral("Не удалось создать файл \"")) &&
                 w.ui.errors[2].endsWith(QStringLiteral("\". Нет такого файла или папки.")),
             qPrintable(w.ui.errors[2]));
    // The core's own message for the same missing file stays in English with the path as given.
    try {
      LoadPictureFile(missing);
      QFAIL("loaded a missing file");
    } catch (const FileError& e) {
      QCOMPARE(QString::fromUtf8(e.what()),
               QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
    }
  }

  // What is wrong with a picture file, in the window's words, from the facts
  // the loader reports; its English message stays the command line's.
  void pictureProblemsAreWordedFromTheirFacts() {
    // Each case pairs a FileError's facts with the window's wording; these texts have no closing
    // full stop, which the error box adds.
    const std::string name = "/pictures/photo.jpg";
    const QString file = QStringLiteral("Не удалось прочитать картинку \"/pictures/photo.jpg\". ");
    struct Case {
      FileError error;
      QString text;
    };
    // Texts for read problems start with the "could not read picture" heading, while open and
    // write problems carry their own opening, and Not24Bit with no name has no heading at all.
    const Case cases[] = {
        {{"m", name, FileProblem::Pipe}, QStringLiteral("Не удалось открыть файл \"/pictures/photo.jpg\". Это канал, а не файл")},
        {{"m", name, FileProblem::Device}, QStringLiteral("Не удалось открыть файл \"/pictures/photo.jpg\". Это устройство, а не файл")},
        {{"m", name, FileProblem::Socket}, QStringLiteral("Не удалось открыть файл \"/pictures/photo.jpg\". Это сокет, а не файл")},
        {{"m", name, FileProblem::NotRegularFile}, QStringLiteral("Не удалось открыть файл \"/pictures/photo.jpg\". Это не обычный файл")},
        {{"m", name, FileProblem::FileTooLarge, {.value = 2000000000, .limit = 1667108864}},
         file + QStringLiteral("Файл слишком велик для картинки: 2\u00a0000\u00a0000\u00a0000 байт (предел — 1\u00a0667\u00a0108\u00a0864 байт)")},
        {{"m", name, FileProblem::NotValidPicture, {.kind = "BMP"}}, file + QStringLiteral("Файл не является исправной картинкой BMP")},
        {{"m", name, FileProblem::NotValidPicture, {.kind = "GIF"}}, file + QStringLiteral("Файл не является исправной картинкой GIF")},
        {{"m", name, FileProblem::DecoderFailed, {.kind = "JPEG", .words = "Bogus marker length", .code = 11}},
         file + QStringLiteral("Картинку JPEG не удалось разобрать: «Bogus marker length» (ошибка JPEG № 11)")},
        {{"m", name, FileProblem::DecoderFailed, {.kind = "JPEG", .code = 11}},
         file + QStringLiteral("Картинку JPEG не удалось разобрать (ошибка JPEG № 11)")},
        {{"m", name, FileProblem::EncoderFailed, {.kind = "JPEG", .words = "Output file write error", .code = 38}},
         QStringLiteral("Не удалось записать файл \"/pictures/photo.jpg\". Кодировщик JPEG не справился: «Output file write error» (ошибка JPEG № 38)")},
        {{"m", name, FileProblem::EncoderFailed, {.kind = "PNG", .words = "Unknown error"}},
         QStringLiteral("Не удалось записать файл \"/pictures/photo.jpg\". Кодировщик PNG не справился: «Unknown error»")},
        {{"m", name, FileProblem::TooManyScans, {.limit = 500}}, file + QStringLiteral("В файле JPEG слишком много сканов (больше 500)")},
        {{"m", name, FileProblem::NoImagePlugin, {.kind = "WebP"}},
         file + QStringLiteral("Картинки WebP прочитать нельзя: не установлен модуль Qt для них")},
        {{"m", name, FileProblem::PictureTooLarge, {.value = 70000, .other = 2, .limit = 400000000, .sideLimit = 65535}},
         file + QStringLiteral("Картинка слишком велика: 70\u00a0000 на 2 точек (предел — 400\u00a0000\u00a0000 точек, 65\u00a0535 на сторону)")},
        {{"m", name, FileProblem::SvgWithoutSize, {.kind = "SVG"}}, file + QStringLiteral("У картинки SVG не указан размер")},
        {{"m", {}, FileProblem::Not24Bit}, QStringLiteral("Картинку не удалось привести к 24 битам на точку")},
        {{"m", name, FileProblem::Damaged,
          {.code = static_cast<std::int64_t>(PictureDamage::Kind::bmpHeaderSize), .value = 41}},
         file + QStringLiteral("Картинка повреждена: заголовок BMP длиной 41 байт, такого нет ни у одной версии BMP")},
        {{"m", name, FileProblem::Damaged,
          {.words = "Corrupt JPEG data: premature end of data segment",
           .code = static_cast<std::int64_t>(PictureDamage::Kind::jpegData), .value = 120}},
         file + QStringLiteral("Картинка повреждена: данные JPEG испорчены (Corrupt JPEG data: premature end of data segment)")},
    };
    // The name as the system writes it ("\\pictures\\photo.jpg" on Windows).
    const QString shownName = QDir::toNativeSeparators(QString::fromStdString(name));
    // The expected texts use slashes; they are replaced with the native form so the same table
    // holds on Windows.
    for (const Case& c : cases) QCOMPARE(ErrorTexts::file(c.error), QString(c.text).replace("/pictures/photo.jpg", shownName));
  }

  // The loader itself reports those facts: files it refuses come to the
  // window's words, and keep their English message for the command line.
  void refusedPicturesReachTheWindowInItsWords() {
    // Files written with faulty contents go through both the window's load action and
    // LoadPictureFile, checking the Russian heading and reason and the English message.
    Window w;
    struct Case {
      const char* name;
      QByteArray bytes;
      QString reason;
      const char* english;
    };
    const Case cases[] = {
        {"junk.png", QByteArray("\x89PNG\r\n\x1A\nnot a picture"), QStringLiteral("Файл не является исправной картинкой PNG"),
         "PNG image is not valid"},
        {"junk.jpg", QByteArray("\xFF\xD8\xFF\xE0\x00\x02", 6),
         QStringLiteral("Картинку JPEG не удалось разобрать: «"), "(JPEG error #"},
        {"blank.svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\"></svg>"),
         QStringLiteral("У картинки SVG не указан размер"), "SVG image has no size"},
    };
    for (const Case& c : cases) {
      const QString path = w.path(QString::fromLatin1(c.name));
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(c.bytes);
      out.close();
      // Errors are cleared each pass so that exactly one new message is expected for each file.
      w.ui.errors.clear();
      w.ui.nextOpenName = path;
      w.form->actLoadFile->trigger();
      QCOMPARE(w.ui.errors.size(), 1);
      const QString heading = QStringLiteral("Не удалось прочитать картинку \"%1\". ").arg(QDir::toNativeSeparators(path));
      QVERIFY2(w.ui.errors[0].startsWith(heading + c.reason), qPrintable(w.ui.errors[0]));
      try {
        LoadPictureFile(path);
        QFAIL(c.name);
      } catch (const FileError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Cannot read picture \"%1\". ").arg(path)), e.what());
        QVERIFY2(std::string(e.what()).find(c.english) != std::string::npos, e.what());
      }
    }

    // Beyond the size limit: the size and the limits, in Russian numbers.
    const QString big = w.writeBmp(QStringLiteral("big.bmp"), Varied(6, 1));
    try {
      ReadOptions small;
      // The 6 by 1 picture has 6 pixels against a limit of 4 and a 6-pixel side against a limit of
      // 5, so the read is refused.
      small.limits = {.maxPixels = 4, .maxSide = 5};
      ReadPictureFile(big, small);
      QFAIL("read a picture beyond the limits");
    } catch (const FileError& e) {
      QCOMPARE(ErrorTexts::file(e), QStringLiteral("Не удалось прочитать картинку \"%1\". Картинка слишком велика: 6 на 1 "
                                                   "точек (предел — 4 точек, 5 на сторону)").arg(QDir::toNativeSeparators(big)));
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Cannot read picture \"%1\". The picture is too large to load: "
                                                           "6 x 1 pixels (the limit is 4 pixels, 5 a side)").arg(big));
    }
#ifdef Q_OS_UNIX
    w.ui.errors.clear();
    // /dev/null opens but is a character device, so it is refused as a device before any reading.
    w.ui.nextOpenName = QStringLiteral("/dev/null");
    w.form->actLoadFile->trigger();
    QCOMPARE(w.ui.errors, QStringList{QStringLiteral("Не удалось открыть файл \"/dev/null\". Это устройство, а не файл.")});
#endif
  }
};

QTEST_MAIN(FilesHistoryTest)
#include "FilesHistoryTest.moc"
