#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class QWidget;

namespace velmar {

// What a file dialog is told before it opens, and what it returns: the
// chosen name comes back in fileName, the filter the user picked in
// filterIndex (1-based).
struct FileDialog {
  QString title;
  QList<QPair<QString, QString>> filters;  // description, patterns separated by ';'
  int filterIndex = 1;
  QString defaultExt;  // without the dot; appended to a name typed without an extension
  QString fileName;
  // Where the dialog opens when fileName names no folder (empty: the
  // current folder).
  QString directory;
};

// The answers to "save the edits first?".
enum class SaveAnswer { Save, Discard, Cancel };

// The window's modal dialogs, behind one interface so that tests can answer
// them from a script and see what was shown.
class UiServices {
 public:
  virtual ~UiServices() = default;
  // True when the user confirmed; dialog.fileName then holds the full path.
  virtual bool executeOpen(QWidget* parent, FileDialog& dialog) = 0;
  virtual bool executeSave(QWidget* parent, FileDialog& dialog) = 0;
  virtual void showError(QWidget* parent, const QString& caption, const QString& message) = 0;
  // A warning about something that went through (a damaged picture that
  // still loaded); by default shown like an error.
  virtual void showWarning(QWidget* parent, const QString& caption, const QString& message) {
    showError(parent, caption, message);
  }
  // A yes/no question; true for yes.
  virtual bool ask(QWidget* parent, const QString& caption, const QString& question) = 0;
  // Offers to save before something is lost: «Сохранить», «Не сохранять»,
  // «Отмена».
  virtual SaveAnswer askToSave(QWidget* parent, const QString& caption, const QString& question) = 0;
  // A whole number between min and max, value offered; nothing when
  // cancelled.
  virtual std::optional<int> askNumber(QWidget* parent, const QString& caption, const QString& label, int value,
                                       int min, int max) = 0;
  // Opens a file in the desktop's viewer for it; false when that failed.
  virtual bool openDocument(const QString& path) = 0;
};

// The real dialogs: QFileDialog and QMessageBox.
class QtUiServices : public UiServices {
 public:
  bool executeOpen(QWidget* parent, FileDialog& dialog) override;
  bool executeSave(QWidget* parent, FileDialog& dialog) override;
  void showError(QWidget* parent, const QString& caption, const QString& message) override;
  void showWarning(QWidget* parent, const QString& caption, const QString& message) override;
  bool ask(QWidget* parent, const QString& caption, const QString& question) override;
  SaveAnswer askToSave(QWidget* parent, const QString& caption, const QString& question) override;
  std::optional<int> askNumber(QWidget* parent, const QString& caption, const QString& label, int value, int min,
                               int max) override;
  bool openDocument(const QString& path) override;
};

// The error box's rule: a full stop is added when the message's last
// character sorts after ".".
QString WithFullStop(const QString& message);

}  // namespace velmar
