#include "app/ErrorTexts.h"

#include <QDir>
#include <cerrno>
#include <cstring>

namespace velmar {

QString ErrorTexts::systemReason(int error) {
  switch (error) {
    case ENOENT:
      return tr("Нет такого файла или папки");
    case EACCES:
    case EPERM:
      return tr("Нет прав доступа");
    case EISDIR:
      return tr("Это папка");
    case ENOTDIR:
      return tr("Часть пути не является папкой");
    case ENOSPC:
      return tr("На диске нет места");
    case EROFS:
      return tr("Диск только для чтения");
    case ENAMETOOLONG:
      return tr("Слишком длинное имя");
    case EIO:
      return tr("Ошибка ввода-вывода");
    default:
      // Anything rarer: the system's own words.
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

QString ErrorTexts::file(const FileError& error) {
  const QString name = QDir::toNativeSeparators(QString::fromStdString(error.fileName()));
  if (error.problem() == FileProblem::NoPicture) return tr("Нет картинки для сохранения");
  if (error.systemError() != 0) {
    QString what;
    switch (error.action()) {
      case FileAction::Open:
        what = tr("Не удалось открыть файл \"%1\"");
        break;
      case FileAction::Read:
        what = tr("Не удалось прочитать файл \"%1\"");
        break;
      case FileAction::Create:
        what = tr("Не удалось создать файл \"%1\"");
        break;
      case FileAction::Write:
        what = tr("Не удалось записать файл \"%1\"");
        break;
      case FileAction::Unknown:
        return QString::fromUtf8(error.what());
    }
    return what.arg(name) + QStringLiteral(". ") + systemReason(error.systemError());
  }
  return QString::fromUtf8(error.what());
}

}  // namespace velmar
