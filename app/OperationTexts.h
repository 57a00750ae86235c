#pragma once

#include <QCoreApplication>
#include <QString>
#include <string_view>
#include <vector>

#include "workspace/Operations.h"

namespace velmar {

// The window's words for the list of operations (Operations.h): the caption
// of each entry and of each of its choices, and what a failure of one says.
// The list itself holds names and facts; its words for the window live
// here, one caption for every name (a test holds the two together).
class OperationTexts {
  Q_DECLARE_TR_FUNCTIONS(OperationTexts)

 public:
  // The caption of an operation, and of one of its choices; empty for a
  // name or choice this table does not know.
  static QString caption(std::string_view name);
  static QString choice(std::string_view name, std::string_view word);

  // An operation that did not run, in the window's words.
  static QString failure(const OperationFailed& failure);

  // The "Правка" menu: the operations it runs, each with its argument, in
  // the menu's order.
  struct MenuEntry {
    const Operation* operation;
    OperationArguments arguments;
    QString caption;
    QString objectName;  // "actRotateClockwise"
  };
  static std::vector<MenuEntry> editMenu();
};

}  // namespace velmar
