/*
 * Chooses between Russian and English and installs the matching translations. ChooseLanguage
 * reduces a remembered choice or the user's language names to "ru" or "en". UseLanguage then sets
 * the default locale, records the choice that LanguageInUse reports, and loads either the embedded
 * English window translation or Qt's own Russian texts.
 */
#include "app/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmar {

namespace {
QString& InUse() {
  // A function-local static, created on first use; it holds "ru" until UseLanguage stores another.
  static QString language = QStringLiteral("ru");
  return language;
}

// Qt's own texts: from Qt's translations folder, or from a folder
// "translations" beside the program where Qt was shipped with it.
void InstallQtTranslation(const QLocale& locale) {
  // Parented to the application so that an installed translator lives as long as it; when neither
  // folder has the file it is deleted instead.
  auto* qt = new QTranslator(QCoreApplication::instance());
  const QString besideProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), besideProgram))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
}
}  // namespace

QString ChooseLanguage(const QString& remembered, const QStringList& preferred) {
  if (remembered == QLatin1String("ru") || remembered == QLatin1String("en")) return remembered;
  for (const QString& name : preferred) {
    // Keeps only the part before any '-' or '_', lowercased: "en-US" gives "en", "RU_ru" gives
    // "ru", "pt_BR" gives "pt" and is skipped.
    const QString language = name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    if (language == QLatin1String("ru") || language == QLatin1String("en")) return language;
  }
  return QStringLiteral("en");
}

void UseLanguage(const QString& language) {
  // Anything other than exactly "en" is treated as Russian.
  const bool english = language == QLatin1String("en");
  const QLocale locale = english ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(QLocale::Russian, QLocale::Russia);
  QLocale::setDefault(locale);
  InUse() = english ? QStringLiteral("en") : QStringLiteral("ru");
  if (english) {
    auto* window = new QTranslator(QCoreApplication::instance());
    if (window->load(QStringLiteral(":/i18n/velmar_en.qm")))
      QCoreApplication::installTranslator(window);
    else
      delete window;
  } else {
    // The window's own texts are Russian already.
    InstallQtTranslation(locale);
  }
}

QString LanguageInUse() { return InUse(); }

}  // namespace velmar
