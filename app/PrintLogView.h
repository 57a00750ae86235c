#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include "app/UiServices.h"

namespace velmar {

// The runs in the text of a print log, newest first, at most `count`. A run
// begins with the line that opens a print (LogTexts::runOpenings()); lines before
// the first such line belong to no run shown.
QStringList LastPrintRuns(const QString& logText, int count);

// The print log inside the program: a read-only view of its last runs,
// newest first, read again each time it is shown, and a button that opens
// the log's folder. Shown beside the window, never modal.
class PrintLogView : public QDialog {
  Q_OBJECT

 public:
  PrintLogView(QString logPath, UiServices* ui, QWidget* parent);

  // Reads the end of the log again and shows its last runs.
  void reload();
  QString shownText() const { return text_->toPlainText(); }
  void pressOpenFolder();

  static constexpr int kRunsShown = 30;

 private:
  QString logPath_;
  UiServices* ui_;
  QPlainTextEdit* text_;
};

}  // namespace velmar
