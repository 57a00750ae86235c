#pragma once

#include <QString>
#include <QStringList>

namespace velmar {

// The window speaks Russian (its source texts) or English (a translation
// embedded in the program). Qt's own texts (dialog buttons) and the way
// numbers are written follow the same language.

// "ru" or "en": the language remembered from the menu, otherwise the first
// of the two in the user's preferred languages (QLocale::uiLanguages()),
// otherwise English.
QString ChooseLanguage(const QString& remembered, const QStringList& preferred);

// Installs the translations of the language into the application and makes
// its locale the default one. Called once, before the window is built: the
// window takes its texts when it is built.
void UseLanguage(const QString& language);

// The language in use: "ru" until UseLanguage chose another.
QString LanguageInUse();

}  // namespace velmar
