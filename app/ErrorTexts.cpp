/*
 * Turns the facts that FileError, PictureDamage and errno values carry into the window's
 * translated messages. file() first asks pictureReason for a picture problem. If it has one, it
 * puts in front what failed to happen to the named file. Failing that, a nonzero system error is
 * worded by the action that failed and by systemReason. Anything else keeps the lower layer's own
 * English what() text.
 */
#include "app/ErrorTexts.h"

#include <QDir>
#include <cerrno>
#include <cstring>

namespace velmar {

// Common errno values get translated wording. Any other value is shown in the C library's words,
// decoded from the local 8-bit encoding.
QString ErrorTexts::systemReason(int error) {
  switch (error) {
    case ENOENT:
      return tr("Нет такого файла или папки");
    case EACCES:
    // A denied access and a forbidden operation look the same to the user, so both get one text.
    case EPERM:
      return tr("Нет прав доступа");
    case EISDIR:
      return tr("Это папка");
    case ENOTDIR:
      return tr("Часть пути не является папкой");
    case ENOSPC:
      return tr("На диске нет места");
    case EROFS:
      // A read-only disk, or on Windows a file marked read-only.
      return tr("Только для чтения");
    case EBUSY:
      // On Windows: a file that another program holds open.
      return tr("Файл открыт другой программой");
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
  // On Windows a name such as C:/pics/a.bmp is shown as C:\pics\a.bmp.
  const QString name = QDir::toNativeSeparators(QString::fromStdString(error.fileName()));
  // NoPicture is checked first: pictureReason gives an empty text for it, and it needs no file
  // name.
  if (error.problem() == FileProblem::NoPicture) return tr("Нет картинки для сохранения");
  // A non-empty reason means the problem is the picture's. Without a file name, the reason stands
  // alone.
  if (const QString reason = pictureReason(error); !reason.isEmpty()) {
    if (name.isEmpty()) return reason;
    QString what;
    // Files that are not regular files could not be opened, an encoder failure is a failed write,
    // and every other picture problem is a failed read of the picture.
    switch (error.problem()) {
      case FileProblem::Pipe:
      case FileProblem::Device:
      case FileProblem::Socket:
      case FileProblem::NotRegularFile:
        what = tr("Не удалось открыть файл \"%1\"");
        break;
      case FileProblem::EncoderFailed:
        what = tr("Не удалось записать файл \"%1\"");
        break;
      default:
        what = tr("Не удалось прочитать картинку \"%1\"");
        break;
    }
    // For example: Не удалось прочитать картинку "a.png". Файл не является исправной картинкой
    // PNG.
    return what.arg(name) + QStringLiteral(". ") + reason;
  }
  // A system error of 0 means no errno was recorded.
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
      // An unknown action has no verb to use, so the layer's own message is kept.
      case FileAction::Unknown:
        return QString::fromUtf8(error.what());
    }
    // For example, Write with ENOSPC gives: Не удалось записать файл "a.bmp". На диске нет места.
    return what.arg(name) + QStringLiteral(". ") + systemReason(error.systemError());
  }
  return QString::fromUtf8(error.what());
}

QString ErrorTexts::pictureReason(const FileError& error) {
  const FileFacts& f = error.facts();
  const QString kind = QString::fromStdString(f.kind);
  const QString words = QString::fromStdString(f.words);
  switch (error.problem()) {
    case FileProblem::Unknown:
    case FileProblem::NoPicture:
      // An empty result tells file() that the problem is not the picture's.
      return {};
    case FileProblem::Pipe:
      return tr("Это канал, а не файл");
    case FileProblem::Device:
      return tr("Это устройство, а не файл");
    case FileProblem::Socket:
      return tr("Это сокет, а не файл");
    case FileProblem::NotRegularFile:
      return tr("Это не обычный файл");
    case FileProblem::FileTooLarge:
      // %L writes the numbers with the locale's digit grouping.
      return tr("Файл слишком велик для картинки: %L1 байт (предел — %L2 байт)").arg(f.value).arg(f.limit);
    case FileProblem::NotValidPicture:
      if (kind == QLatin1String("BMP")) return tr("Файл не является исправной картинкой BMP");
      return tr("Файл не является исправной картинкой %1").arg(kind);
    case FileProblem::DecoderFailed:
      // The decoder's words are its own, in English: quoted as they are.
      if (words.isEmpty()) return tr("Картинку %1 не удалось разобрать (ошибка %1 № %2)").arg(kind).arg(f.code);
      return tr("Картинку %1 не удалось разобрать: «%2» (ошибка %1 № %3)").arg(kind, words).arg(f.code);
    case FileProblem::EncoderFailed:
      // A code of 0 means the encoder gave no number, so none is shown.
      if (f.code == 0) return tr("Кодировщик %1 не справился: «%2»").arg(kind, words);
      return tr("Кодировщик %1 не справился: «%2» (ошибка %1 № %3)").arg(kind, words).arg(f.code);
    case FileProblem::TooManyScans:
      return tr("В файле JPEG слишком много сканов (больше %1)").arg(f.limit);
    case FileProblem::NoImagePlugin:
      return tr("Картинки %1 прочитать нельзя: не установлен модуль Qt для них").arg(kind);
    case FileProblem::PictureTooLarge:
      return tr("Картинка слишком велика: %L1 на %L2 точек (предел — %L3 точек, %L4 на сторону)")
          .arg(f.value)
          .arg(f.other)
          .arg(f.limit)
          .arg(f.sideLimit);
    case FileProblem::SvgWithoutSize:
      return tr("У картинки SVG не указан размер");
    case FileProblem::Not24Bit:
      return tr("Картинку не удалось привести к 24 битам на точку");
    case FileProblem::Damaged:
      // The facts carry the damage flattened: code holds its kind, while value, other and words
      // hold its details. They are rebuilt into a PictureDamage and worded by damage().
      return tr("Картинка повреждена: %1")
          .arg(damage({static_cast<PictureDamage::Kind>(f.code), f.value, f.other, f.words}));
  }
  // Reached only for a value that no case names.
  return {};
}

QString ErrorTexts::damage(const PictureDamage& d) {
  switch (d.kind) {
    case PictureDamage::Kind::jpegData:
      return tr("данные JPEG испорчены (%1)").arg(QString::fromStdString(d.detail));
    case PictureDamage::Kind::jpegNoHuffmanTable:
      return tr("в файле JPEG нет своих таблиц Хаффмана, взяты стандартные");
    case PictureDamage::Kind::bmpHeaderSize:
      return tr("заголовок BMP длиной %1 байт, такого нет ни у одной версии BMP").arg(d.value);
    case PictureDamage::Kind::bmpBitsCompression:
      return tr("в заголовке BMP %1 бит на точку при сжатии %2, которое столько не хранит").arg(d.value).arg(d.other);
    case PictureDamage::Kind::bmpPaletteSize:
      return tr("в заголовке BMP палитра из %1 цветов, а %2 бит на точку адресуют меньше").arg(d.value).arg(d.other);
    case PictureDamage::Kind::dataEndsEarly:
      // detail names the file's format here, as in corruptData below.
      return tr("файл %1 кончается раньше картинки, недостающее оставлено белым").arg(QString::fromStdString(d.detail));
    case PictureDamage::Kind::corruptData:
      return tr("данные %1 нарушают правила формата на байте %2").arg(QString::fromStdString(d.detail)).arg(d.value);
    case PictureDamage::Kind::badChecksum:
      return tr("блок PNG %1 не сходится со своей контрольной суммой").arg(QString::fromStdString(d.detail));
    case PictureDamage::Kind::xmlError:
      return tr("SVG не является правильным XML: %1 (строка %2)").arg(QString::fromStdString(d.detail)).arg(d.value);
  }
  // Reached only for a kind that no case names.
  return {};
}

QString ErrorTexts::nothingToCommit() { return tr("Неверный размер картинки"); }

QString ErrorTexts::outOfMemory() { return tr("Не хватает памяти"); }

}  // namespace velmar
