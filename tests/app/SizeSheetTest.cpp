// The size sheet as the operator uses it: the sides follow each other by the
// picture's proportions in mm and in pixels, the resampling is the one
// chosen, numbers are written and read in the window's language, one limit
// holds before any work, and the sheets and the status line describe the
// picture on screen.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "imaging/Geometry.h"
#include "imaging/Resample.h"
#include "tests/app/WindowFixtures.h"

using namespace velmar;
using namespace velmar::testing;

namespace {

struct SizeWindow : Window {
  SizeSheet* size() const { return form->sizeSheet; }
  template <class T>
  T* field(const char* name) const {
    T* f = form->sizeSheet->findChild<T*>(QLatin1String(name));
    if (!f) qFatal("no field %s", name);
    return f;
  }
  // Types into a field as the operator does: select all, type.
  void type(const char* name, const QString& text) {
    auto* edit = field<QLineEdit>(name);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  void setStep(const QString& text) { type("sizeStepEdit", text); }
  QString text(const char* name) const { return field<QLineEdit>(name)->text(); }
  int pixels(const char* name) const { return field<QSpinBox>(name)->value(); }
  void open(const Picture& picture) {
    load(picture);
    form->showSheet(TMainForm::Sheet::Size);
    settle();
  }
};

// Back to Russian numbers for the tests that follow, whatever one changed.
struct RussianAgain {
  ~RussianAgain() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
};

}  // namespace

class SizeSheetTest : public QObject {
  Q_OBJECT

 private slots:
  // A landscape picture: a typed height gives the width by width / height,
  // in mm and in pixels alike.
  void aTypedHeightGivesTheWidthByThePicturesProportions() {
    SizeWindow w;
    w.open(Varied(40, 30));
    // No step: pixels.
    w.field<QSpinBox>("heightPxBox")->setValue(60);
    QCOMPARE(w.pixels("widthPxBox"), 80);
    // A pixel of 0.1 mm: 4 x 3 mm; 6 mm high gives 8 mm wide.
    w.setStep(QStringLiteral("0,05"));
    w.form->printSheet->setPixelSize(2);
    w.type("heightMmEdit", QStringLiteral("6"));
    QCOMPARE(w.text("widthMmEdit"), QStringLiteral("8,00"));
    QCOMPARE(w.size()->target()->width, 80);
    QCOMPARE(w.size()->target()->height, 60);
  }

  void theRatioLockHoldsInPixelsToo() {
    SizeWindow w;
    w.open(Varied(40, 30));
    w.field<QSpinBox>("widthPxBox")->setValue(80);
    QCOMPARE(w.pixels("heightPxBox"), 60);
    w.field<QCheckBox>("ratioLock")->setChecked(false);
    w.field<QSpinBox>("widthPxBox")->setValue(100);
    QCOMPARE(w.pixels("heightPxBox"), 60);
    QCOMPARE(w.size()->target()->width, 100);
  }

  // The resampling chosen is the one that runs.
  void theChosenResamplingRuns() {
    for (const int choice : {0, 1}) {
      SizeWindow w;
      const Picture photo = Varied(40, 30);
      w.open(photo);
      w.field<QComboBox>("filterBox")->setCurrentIndex(choice);
      w.field<QSpinBox>("widthPxBox")->setValue(56);
      w.size()->pressApply();
      w.settle();
      Picture expected;
      QVERIFY(Resample(photo, expected, 56, 42, choice == 1 ? ResampleFilter::Nearest : ResampleFilter::Lanczos3));
      QVERIFY2(w.view() == expected, choice == 1 ? "nearest" : "Lanczos-3");
    }
  }

  // Sides of a metre and more are written so that they read back.
  void aThousandMillimetresAndMoreReadBack() {
    SizeWindow w;
    w.open(Varied(40, 30));
    w.setStep(QStringLiteral("1"));
    QCOMPARE(w.text("widthMmEdit"), QStringLiteral("40,00"));
    w.size()->setWidthMm(1200);
    QCOMPARE(w.text("heightMmEdit"), QStringLiteral("900,00"));
    const auto target = w.size()->target();
    QVERIFY(target);
    QCOMPARE(target->width, 1200);
    QCOMPARE(target->height, 900);
    w.size()->pressApply();
    w.settle();
    QCOMPARE(w.view().width(), 1200);
    QCOMPARE(w.form->HistoryList.count(), 2);
  }

  // English numbers in the English window: the fields, the result line and
  // the print sheet's limit text.
  void numbersFollowTheWindowsLanguage() {
    RussianAgain later;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SizeWindow w;
    w.open(Varied(40, 30));
    w.setStep(QStringLiteral("0.5"));
    QCOMPARE(w.text("widthMmEdit"), QStringLiteral("20.00"));
    w.size()->setWidthMm(1500);
    QCOMPARE(w.text("heightMmEdit"), QStringLiteral("1125.00"));
    QCOMPARE(w.size()->target()->width, 3000);
    QVERIFY2(w.size()->resultText().contains(QStringLiteral("1,500.00")), qPrintable(w.size()->resultText()));
    // The step typed with a comma still reads, in either language.
    w.setStep(QStringLiteral("0,5"));
    QCOMPARE(w.form->printSheet->stepMm(), 0.5);
    // 30 rows at pixel 100 reach 3000 units, past a limit of 1000.
    w.form->printSheet->setPixelSize(100);
    w.form->printSheet->setMachineLimit({1000, 0});
    w.form->showSheet(TMainForm::Sheet::Print);
    w.form->actMake->trigger();
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY2(w.ui.errors[0].contains(QStringLiteral("3,000")) && w.ui.errors[0].contains(QStringLiteral("1,000")),
             qPrintable(w.ui.errors[0]));
  }

  // Apply with the picture's own size changes nothing, and adds no step.
  void aStepThatChangesNothingIsNotAdded() {
    SizeWindow w;
    w.open(Varied(40, 30));
    w.size()->pressApply();
    w.settle();
    QCOMPARE(w.form->HistoryList.count(), 1);
    QVERIFY(!w.form->hasUnsavedEdits());
    QVERIFY(w.ui.errors.isEmpty());
  }

  // 300 x 300 mm at 0,01 mm a pixel is 30000 x 30000 pixels, beyond what the
  // loader takes: the sheet says so and Apply makes nothing.
  void theSizeLimitHoldsBeforeAnyWork() {
    SizeWindow w;
    w.open(Varied(40, 30));
    w.setStep(QStringLiteral("0,01"));
    w.field<QCheckBox>("ratioLock")->setChecked(false);
    w.size()->setWidthMm(300);
    w.size()->setHeightMm(300);
    QVERIFY(!w.size()->target());
    QVERIFY2(w.size()->resultText().contains(QLocale().toString(30000)), qPrintable(w.size()->resultText()));
    if (w.size()->target()) return;  // not pressed with a size that large
    w.size()->pressApply();
    w.settle();
    QCOMPARE(w.form->HistoryList.count(), 1);
    QCOMPARE(w.view().width(), 40);
  }

  // After a step back the sheet and the status line describe the picture on
  // screen; an edit then goes to the working picture, and the status line
  // says so.
  void theScreenDescribesTheShownPicture() {
    SizeWindow w;
    const Picture photo = Varied(40, 30);
    w.open(photo);
    w.form->actRotateClockwise->trigger();
    w.settle();
    QCOMPARE(w.pixels("widthPxBox"), 30);
    QVERIFY2(w.form->statusText().contains(QStringLiteral("30 на 40 точек")), qPrintable(w.form->statusText()));
    w.form->actUndo->trigger();
    w.settle();
    QVERIFY(w.view() == photo);
    QCOMPARE(w.pixels("widthPxBox"), 40);
    QCOMPARE(w.pixels("heightPxBox"), 30);
    QVERIFY2(w.form->statusText().contains(QStringLiteral("40 на 30 точек")), qPrintable(w.form->statusText()));
    // The negative goes to the working picture, the turned one.
    w.form->actNegative->trigger();
    w.settle();
    QCOMPARE(w.view().width(), 30);
    QVERIFY2(w.form->statusText().contains(QStringLiteral("рабочей")) &&
                 w.form->statusText().contains(QStringLiteral("30 на 40")),
             qPrintable(w.form->statusText()));
    QCOMPARE(w.pixels("widthPxBox"), 30);
    // A resize shows its size at once.
    w.field<QSpinBox>("widthPxBox")->setValue(15);
    w.size()->pressApply();
    w.settle();
    QVERIFY2(w.form->statusText().contains(QStringLiteral("15 на 20 точек")), qPrintable(w.form->statusText()));
  }

  // A preview on show is no earlier step: an edit then says nothing of one.
  void anEditOverAPreviewGoesToTheWorkingPictureWithoutAWord() {
    SizeWindow w;
    w.load(Varied(40, 30));
    w.form->showSheet(TMainForm::Sheet::BrightnessContrast);
    w.form->brightnessSheet->setValues({30, 0});
    w.settle();
    w.form->actRotateClockwise->trigger();
    w.settle();
    QVERIFY2(!w.form->statusText().contains(QStringLiteral("рабочей")), qPrintable(w.form->statusText()));
    QCOMPARE(w.form->CommittedImage.width(), 30);
    QCOMPARE(w.form->HistoryList.count(), 2);
  }
};

QTEST_MAIN(SizeSheetTest)
#include "SizeSheetTest.moc"
