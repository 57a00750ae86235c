// The English translation: complete for every text of the window's sources,
// embedded in the program, and chosen as the operator's languages say.
#include <QDir>
#include <QFile>
#include <algorithm>
#include <QLocale>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include "app/Language.h"
#include "tests/app/WindowFixtures.h"

using namespace velmar;
using namespace velmar::testing;

namespace {

// A message and its translation: one text, or one per plural form.
struct Message {
  // context is the text of the latest name element read, so every message of a context block
  // shares it.
  QString context, source;
  QStringList translations;
  // True only when the translation element has no type attribute, so one marked unfinished or
  // vanished counts as not finished.
  bool finished = false;
  // Needs at least one text and no empty one, so a plural message with a single blank form counts
  // as untranslated.
  bool translated() const {
    return !translations.isEmpty() && std::none_of(translations.begin(), translations.end(),
                                                   [](const QString& t) { return t.isEmpty(); });
  }
};

// Streams a Qt Linguist .ts file and returns one Message per translation element, in file order. A
// file that cannot be opened gives an empty list, which the callers' size checks then reject.
QList<Message> ReadTs(const QString& path) {
  QList<Message> messages;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return messages;
  QXmlStreamReader xml(&file);
  QString context;
  Message m;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    // readElementText reads up to the element's end, so the name's text does not come back as
    // characters on later passes.
    if (xml.name() == QLatin1String("name")) context = xml.readElementText();
    else if (xml.name() == QLatin1String("message")) m = {context, {}, {}, false};
    else if (xml.name() == QLatin1String("source")) m.source = xml.readElementText();
    else if (xml.name() == QLatin1String("translation")) {
      // Read before the inner loop moves the reader past the element's attributes.
      m.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
      // A plural message has its forms as elements of their own.
      QString text;
      QStringList forms;
      // Gathers plain text piece by piece, since the reader may split it, and takes each
      // numerusform whole, until the closing translation tag.
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("translation")) break;
        if (xml.isCharacters()) text += xml.text();
        else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) forms << xml.readElementText();
      }
      // A singular message gives a one-item list even when its text is empty, so translated()
      // still sees it as missing.
      m.translations = forms.isEmpty() ? QStringList{text} : forms;
      // Added only at its translation element, so a message without one never reaches the list.
      messages << m;
    }
  }
  return messages;
}

// Collects every percent-digit marker, such as %1, sorted so that a translation may put them in
// another order; repeats stay, so "%1 %1" and "%1" differ.
QStringList Placeholders(const QString& text) {
  QStringList found;
  for (const QRegularExpressionMatch& match : QRegularExpression(QStringLiteral("%\\d")).globalMatch(text))
    found << match.captured();
  found.sort();
  return found;
}

}  // namespace

class TranslationTest : public QObject {
  Q_OBJECT

 private slots:
  void theEnglishTranslationIsFinished() {
    const QList<Message> committed = ReadTs(QStringLiteral(VELMAR_EN_TS));
    // More than 100 rules out an unreadable file, whose empty list would let the loop pass.
    QVERIFY(committed.size() > 100);
    for (const Message& m : committed) {
      const QString where = m.context + QStringLiteral(": ") + m.source;
      QVERIFY2(m.finished && m.translated(), qPrintable(where));
      for (const QString& form : m.translations)
        QVERIFY2(Placeholders(m.source) == Placeholders(form), qPrintable(where));
    }
  }

  // Runs lupdate on the sources now and checks each text it finds against the committed English
  // file; extra committed messages are not checked.
  void everySourceTextIsInTheTranslation() {
    // What lupdate finds in the window's sources today; with the source
    // root to include from, it places every text in its class's context.
    QTemporaryDir dir;
    // Inside a temporary folder that is removed when the test ends.
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QProcess lupdate;
    lupdate.start(QStringLiteral(VELMAR_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("-source-language"), QStringLiteral("ru"), QStringLiteral("-I"),
                   QStringLiteral(VELMAR_SOURCE_ROOT), QStringLiteral(VELMAR_SOURCE_ROOT "/app"),
                   QStringLiteral("-ts"), fresh});
    // Waits up to two minutes; a timeout or a nonzero exit fails the test.
    QVERIFY(lupdate.waitForFinished(120000));
    QCOMPARE(lupdate.exitCode(), 0);
    const QList<Message> found = ReadTs(fresh);
    QVERIFY(found.size() > 100);
    // Keyed by context, a newline and source, so the same text translated in another context does
    // not count.
    QSet<QString> translated;
    for (const Message& m : ReadTs(QStringLiteral(VELMAR_EN_TS)))
      if (m.finished && m.translated()) translated << m.context + QLatin1Char('\n') + m.source;
    for (const Message& m : found)
      QVERIFY2(translated.contains(m.context + QLatin1Char('\n') + m.source),
               qPrintable(QStringLiteral("not translated: ") + m.context + QStringLiteral(": ") + m.source));
  }

  // Loads the English translation from the program's resources; the first window lives in its own
  // scope so that it is gone before the translator is removed.
  void theWindowSpeaksEnglishWithTheEmbeddedTranslation() {
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/velmar_en.qm")));
    QCoreApplication::installTranslator(&english);
    {
      Window w;
      QCOMPARE(w.form->sheets->tabText(static_cast<int>(TMainForm::Sheet::Print)), QStringLiteral("Print"));
      QCOMPARE(w.form->fileMenu->title(), QStringLiteral("File"));
      QCOMPARE(w.form->actLoadFile->text(), QStringLiteral("Open"));
      QCOMPARE(w.form->CurrentFileName, QStringLiteral("No file loaded"));
    }
    QCoreApplication::removeTranslator(&english);
    Window w;
    // Without the translator a new window shows the Russian source texts.
    QCOMPARE(w.form->sheets->tabText(static_cast<int>(TMainForm::Sheet::Print)), QStringLiteral("Печать"));
    QCOMPARE(w.form->fileMenu->title(), QStringLiteral("Файл"));
  }

  // The core's errors come in the window's words: in English, the texts
  // the command line has always given.
  void errorsAreWordedInEnglishToo() {
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/velmar_en.qm")));
    QCoreApplication::installTranslator(&english);
    {
      // Applying brightness before any picture is loaded is expected to give the first error, and
      // opening the broken file the second.
      Window w;
      w.form->brightnessSheet->setValues({20, 0});
      w.form->brightnessSheet->pressApply();
      QFile bad(w.path(QStringLiteral("broken.bmp")));
      QVERIFY(bad.open(QIODevice::WriteOnly));
      // Starts with the bitmap signature but holds no valid bitmap, and the expected text names
      // the bitmap as not valid.
      bad.write("BM this is not a bitmap");
      bad.close();
      // The fake dialog answers the Open command with this file.
      w.ui.nextOpenName = bad.fileName();
      w.form->actLoadFile->trigger();
      QCOMPARE(w.ui.errors, (QStringList{QStringLiteral("Invalid image size."),
                                         QStringLiteral("Cannot read picture \"%1\". Bitmap image is not valid.")
                                             .arg(bad.fileName())}));
    }
    QCoreApplication::removeTranslator(&english);
  }

  void numbersFollowTheLanguage() {
    struct Case {
      QLocale locale;
      QString text;
    };
    // Only the number format follows the locale: Russian groups digits with a no-break space,
    // English with a comma, and the words stay Russian because no translator is installed.
    const Case cases[] = {{QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("Строка 12\u00a0345 из 99\u00a0999")},
                          {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Строка 12,345 из 99,999")}};
    for (const Case& c : cases) {
      QLocale::setDefault(c.locale);
      Window w;
      RunProgress progress;
      progress.state = RunState::Sending;
      progress.portOpened = true;
      progress.lastHanded = 12345;
      progress.lineCount = 100000;
      w.form->printSheet->showRun(progress);
      // Compares only the first line of the progress text.
      QCOMPARE(w.form->printSheet->progressText().section(QLatin1Char('\n'), 0, 0), c.text);
    }
    // Puts the Russian locale back for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  }

  void theLanguageFollowsTheMenuThenTheSystem() {
    struct Case {
      QString remembered;
      QStringList preferred;
      QString expected;
    };
    // A remembered ru or en wins; otherwise the first preferred language that is Russian or
    // English, with either a hyphen or an underscore before the region; otherwise English.
    const Case cases[] = {
        {"", {"ru-RU", "en-US"}, "ru"},
        {"", {"ru_UA"}, "ru"},
        {"", {"en-GB", "ru-RU"}, "en"},
        {"", {"uk-UA", "ru-RU", "en"}, "ru"},  // the first of the two the user reads
        {"", {"de-DE"}, "en"},
        {"", {}, "en"},
        {"en", {"ru-RU"}, "en"},  // the menu's choice wins
        {"ru", {"en-US"}, "ru"},
        {"fr", {"ru-RU"}, "ru"},  // a value the menu never writes is ignored
    };
    for (const Case& c : cases) QCOMPARE(ChooseLanguage(c.remembered, c.preferred), c.expected);

    // The menu remembers the choice for the next start; the texts stay.
    Window w;
    // The window starts in Russian, with the first of the two menu actions checked.
    QCOMPARE(LanguageInUse(), QStringLiteral("ru"));
    const QList<QAction*> choices = w.form->languageMenu->actions();
    QCOMPARE(choices.size(), 2);
    QVERIFY(choices[0]->isChecked());
    // Choosing English stores en in the settings and says in the status line that it applies at
    // the next start, while the tab texts stay Russian.
    choices[1]->trigger();
    QVERIFY(choices[1]->isChecked() && !choices[0]->isChecked());
    QCOMPARE(w.form->settings().language, QStringLiteral("en"));
    QVERIFY(w.form->statusText().contains(QStringLiteral("next start")));
    QCOMPARE(w.form->sheets->tabText(static_cast<int>(TMainForm::Sheet::Print)), QStringLiteral("Печать"));
    WindowSettings s;
    s.language = QStringLiteral("ru");
    // Applying settings with ru checks the first action again, so the menu follows settings loaded
    // from elsewhere too.
    w.form->applySettings(s);
    QVERIFY(choices[0]->isChecked());
  }
};

QTEST_MAIN(TranslationTest)
#include "TranslationTest.moc"
