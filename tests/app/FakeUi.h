#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/UiServices.h"

namespace velmar::testing {

// Answers the window's dialogs from a script and records what was shown.
class FakeUi : public UiServices {
 public:
  // The next open/save dialog returns this name; empty means "cancelled".
  QString nextOpenName, nextSaveName;
  FileDialog lastOpen, lastSave;
  int opens = 0, saves = 0;
  QStringList errors;  // every message shown, as shown
  QString lastCaption;
  std::function<void()> onError;  // runs while the error box is "open"
  QStringList questions;           // every question asked
  bool answer = true;              // what the user answers
  struct NumberAsked {
    QString label;
    int value = 0, min = 0, max = 0;
  };
  QList<NumberAsked> numbersAsked;
  std::optional<int> nextNumber;  // nothing: the user cancels; otherwise this
  QStringList documentsOpened;
  QStringList saveQuestions;                   // every "save first?" asked
  SaveAnswer saveAnswer = SaveAnswer::Discard;  // what the user answers

  bool executeOpen(QWidget*, FileDialog& dialog) override {
    ++opens;
    lastOpen = dialog;
    if (nextOpenName.isEmpty()) return false;
    dialog.fileName = nextOpenName;
    return true;
  }
  bool executeSave(QWidget*, FileDialog& dialog) override {
    ++saves;
    lastSave = dialog;
    if (nextSaveName.isEmpty()) return false;
    dialog.fileName = nextSaveName;
    return true;
  }
  void showError(QWidget*, const QString& caption, const QString& message) override {
    lastCaption = caption;
    errors << message;
    if (onError) onError();
  }
  bool ask(QWidget*, const QString&, const QString& question) override {
    questions << question;
    return answer;
  }
  std::optional<int> askNumber(QWidget*, const QString&, const QString& label, int value, int min,
                               int max) override {
    numbersAsked.append({label, value, min, max});
    return nextNumber;
  }
  SaveAnswer askToSave(QWidget*, const QString&, const QString& question) override {
    saveQuestions << question;
    return saveAnswer;
  }
  bool openDocument(const QString& path) override {
    documentsOpened << path;
    return true;
  }
};

}  // namespace velmar::testing

// The window's texts are checked in Russian, its source language, and its
// numbers as Russian writes them, whatever the machine's own locale.
static void UseRussianNumbers() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
Q_COREAPP_STARTUP_FUNCTION(UseRussianNumbers)
