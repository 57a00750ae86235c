/*
 * Formats numbers in the default locale and reads them back. field and measure take their locale
 * from ungrouped(), which adds OmitGroupSeparator to the locale's options, so a field's text
 * parses again. figure and whole keep the locale's grouping. readPositive trims blanks and hands
 * the rest to ReadPositiveDecimal.
 */
#include "app/Numbers.h"

#include <QLocale>

#include "workspace/EngravingSize.h"

namespace velmar {

namespace {
QLocale ungrouped() {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  return locale;
}
}  // namespace

QString Numbers::field(double value, int decimals) { return ungrouped().toString(value, 'f', decimals); }

QString Numbers::measure(double value) { return ungrouped().toString(value, 'g', 6); }

QString Numbers::figure(double value, int decimals) { return QLocale().toString(value, 'f', decimals); }

QString Numbers::whole(qint64 value) { return QLocale().toString(value); }

std::optional<double> Numbers::readPositive(const QString& text) {
  return ReadPositiveDecimal(text.trimmed().toStdString());
}

}  // namespace velmar
