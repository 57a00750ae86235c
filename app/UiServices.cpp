/*
 * Implements the UiServices dialogs with real Qt dialogs. The open and save calls share one
 * helper. It turns the FileDialog description into a QFileDialog, runs it modally, and writes the
 * chosen path and the 1-based filter number back into the same struct, which it leaves untouched
 * on cancel. The message boxes relabel their standard buttons with translated texts and map the
 * pressed button onto the interface's return types. WithFullStop is a free helper that ends a
 * message with a full stop, decided by a character comparison.
 */
#include "app/UiServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QUrl>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace velmar {

namespace {
// Turns each (description, patterns) pair into Qt's filter syntax by swapping ';' for spaces, so
// ("Pictures", "*.bmp;*.png") becomes "Pictures (*.bmp *.png)". The output keeps the pairs' order,
// and execute relies on that order to map indexes both ways.
QStringList qtFilters(const FileDialog& dialog) {
  QStringList out;
  for (const auto& [description, patterns] : dialog.filters) {
    QString list = patterns;
    list.replace(';', ' ');
    out << QStringLiteral("%1 (%2)").arg(description, list);
  }
  return out;
}

bool execute(QWidget* parent, FileDialog& dialog, QFileDialog::AcceptMode mode) {
  QFileDialog box(parent, dialog.title);
  box.setAcceptMode(mode);
  box.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // No question before overwriting, and no read-only check box to offer.
  box.setOption(QFileDialog::DontConfirmOverwrite, true);
  box.setOption(QFileDialog::ReadOnly, false);
  const QStringList filters = qtFilters(dialog);
  box.setNameFilters(filters);
  // filterIndex is 1-based: with three filters, 2 selects filters.at(1), while 0 or a number past
  // the count leaves the dialog's own default filter.
  if (dialog.filterIndex >= 1 && dialog.filterIndex <= filters.size()) {
    box.selectNameFilter(filters.at(dialog.filterIndex - 1));
  }
  if (!dialog.defaultExt.isEmpty()) box.setDefaultSuffix(dialog.defaultExt);
  // directory is used only when fileName is not an absolute path, and an empty name counts as
  // relative here.
  if (!dialog.directory.isEmpty() && QFileInfo(dialog.fileName).isRelative()) box.setDirectory(dialog.directory);
  if (!dialog.fileName.isEmpty()) box.selectFile(dialog.fileName);
  // Cancel, or an accept with nothing selected, returns false and leaves the struct exactly as it
  // came in.
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
  dialog.fileName = box.selectedFiles().first();
  // The selected filter's text is looked up in the same list to turn it back into a 1-based
  // number; when it is not found, the old filterIndex stays.
  const int picked = filters.indexOf(box.selectedNameFilter());
  if (picked >= 0) dialog.filterIndex = picked + 1;
  return true;
}
}  // namespace

bool QtUiServices::executeOpen(QWidget* parent, FileDialog& dialog) {
  return execute(parent, dialog, QFileDialog::AcceptOpen);
}

bool QtUiServices::executeSave(QWidget* parent, FileDialog& dialog) {
  return execute(parent, dialog, QFileDialog::AcceptSave);
}

void QtUiServices::showError(QWidget* parent, const QString& caption, const QString& message) {
  QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok, parent);
  box.exec();
}

void QtUiServices::showWarning(QWidget* parent, const QString& caption, const QString& message) {
  // Uses Qt's ready-made warning box rather than the base class default, which would show it as an
  // error.
  QMessageBox::warning(parent, caption, message);
}

bool QtUiServices::ask(QWidget* parent, const QString& caption, const QString& question) {
  QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No, parent);
  // The standard buttons are relabelled through translate with the context "QtUiServices", so the
  // translation files must use that context.
  box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("QtUiServices", "Да"));
  box.button(QMessageBox::No)->setText(QCoreApplication::translate("QtUiServices", "Нет"));
  // No is the default button, so pressing Enter alone does not confirm.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

SaveAnswer QtUiServices::askToSave(QWidget* parent, const QString& caption, const QString& question) {
  QMessageBox box(QMessageBox::Warning, caption, question, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                  parent);
  box.button(QMessageBox::Save)->setText(QCoreApplication::translate("QtUiServices", "Сохранить"));
  box.button(QMessageBox::Discard)->setText(QCoreApplication::translate("QtUiServices", "Не сохранять"));
  box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("QtUiServices", "Отмена"));
  box.setDefaultButton(QMessageBox::Save);
  // Escape presses Cancel, while Enter presses the default Save.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save:
      return SaveAnswer::Save;
    case QMessageBox::Discard:
      return SaveAnswer::Discard;
    // Any result other than Save or Discard, such as closing the box, counts as Cancel.
    default:
      return SaveAnswer::Cancel;
  }
}

std::optional<int> QtUiServices::askNumber(QWidget* parent, const QString& caption, const QString& label, int value,
                                           int min, int max) {
  bool ok = false;
  // The step is 1, and ok comes back false when the user cancels, which becomes an empty optional.
  const int chosen = QInputDialog::getInt(parent, caption, label, value, min, max, 1, &ok);
  if (!ok) return std::nullopt;
  return chosen;
}

bool QtUiServices::openDocument(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QString WithFullStop(const QString& message) {
  // "Готово" ends in 'о', which sorts after '.', so it gets a stop. "Готово!" ends in '!', which
  // sorts before '.', so it comes back unchanged, as does an empty message.
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

}  // namespace velmar
