#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace velmar {

// Every number the window writes and reads, in the window's language (the
// default locale, which UseLanguage sets): Russian "1200,00", English
// "1200.00". A field the operator edits is written without digit grouping,
// so that what the window writes there reads back; a figure that is only
// read is grouped as the language groups it ("1 200,00", "1,200.00").
class Numbers {
 public:
  // For a field: `decimals` places after the point, no grouping.
  static QString field(double value, int decimals);
  // For a field that holds a small measure (the machine step): up to six
  // significant digits, no grouping, no trailing zeros ("0,025").
  static QString measure(double value);
  // For reading: grouped.
  static QString figure(double value, int decimals);
  static QString whole(qint64 value);
  // A positive decimal as the operator types it or the window wrote it in a
  // field: "." or "," as the decimal point in either language, blanks around
  // it ignored. Nothing for anything else (ReadPositiveDecimal decides: a
  // space inside, "0 025", is a typing slip, not a number).
  static std::optional<double> readPositive(const QString& text);
};

}  // namespace velmar
