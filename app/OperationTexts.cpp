/*
 * Turns operation names and their choice words into translated captions, failure messages and the
 * Edit menu's entries. kCaptions holds each Russian source text next to its operation name and,
 * for one choice of that operation, the choice word. find picks the row and translated runs it
 * through the "OperationTexts" context, so failure and editMenu both get their text from caption
 * and choice. A name or word missing from the table gives an empty caption. editMenu also fails
 * loudly when a choice word is unknown to its operation.
 */
#include "app/OperationTexts.h"
#include "app/Numbers.h"


#include "workspace/PictureFiles.h"

namespace velmar {

namespace {

// A row of kCaptions; a null choice marks the caption of the whole operation, as opposed to one of
// its choices.
struct Caption {
  const char* name;
  const char* choice;  // nullptr: the operation's own caption
  const char* text;
};

// Russian source texts, translated in the context "OperationTexts".
const Caption kCaptions[] = {
    {"brightness", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Яркость")},
    {"contrast", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Контраст")},
    {"rgb", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "RGB")},
    {"gray", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Оттенки серого")},
    {"fs", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Двоичный FS")},
    {"matrix2", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Двоичный Matrix2x2")},
    {"matrix3", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Двоичный Matrix3x3")},
    {"matrix4", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Двоичный Matrix4x4")},
    {"fsmatrix4", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Двоичный FSM4x4")},
    {"binary", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Двоичный")},
    {"levels", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Dithering")},
    {"blur", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Размытие")},
    {"noise-blur", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Шумное размытие")},
    {"gauss", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Гаусс размытие")},
    {"fog", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Туман")},
    {"depth", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Глубина цвета")},
    {"pixelize", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Пикселизация")},
    {"sepia", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Сепия")},
    {"size-mm", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Размер в мм")},
    {"resize", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Размер")},
    {"rotate", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Поворот")},
    {"rotate", "90", QT_TRANSLATE_NOOP("OperationTexts", "Повернуть на 90° по часовой")},
    {"rotate", "180", QT_TRANSLATE_NOOP("OperationTexts", "Повернуть на 180°")},
    {"rotate", "270", QT_TRANSLATE_NOOP("OperationTexts", "Повернуть на 90° против часовой")},
    {"mirror", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Отражение")},
    {"mirror", "h", QT_TRANSLATE_NOOP("OperationTexts", "Отразить слева направо")},
    {"mirror", "v", QT_TRANSLATE_NOOP("OperationTexts", "Отразить сверху вниз")},
    {"negative", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Негатив")},
    {"crop", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Обрезать")},
    {"dither", nullptr, QT_TRANSLATE_NOOP("OperationTexts", "Растр для фото")},
    {"dither", "atkinson", QT_TRANSLATE_NOOP("OperationTexts", "Atkinson")},
    {"dither", "jarvis", QT_TRANSLATE_NOOP("OperationTexts", "Jarvis–Judice–Ninke")},
    {"dither", "stucki", QT_TRANSLATE_NOOP("OperationTexts", "Stucki")},
    {"dither", "burkes", QT_TRANSLATE_NOOP("OperationTexts", "Burkes")},
    {"dither", "sierra", QT_TRANSLATE_NOOP("OperationTexts", "Sierra")},
    {"dither", "sierra2", QT_TRANSLATE_NOOP("OperationTexts", "Sierra, две строки")},
    {"dither", "sierra-lite", QT_TRANSLATE_NOOP("OperationTexts", "Sierra Lite")},
    {"dither", "bayer8", QT_TRANSLATE_NOOP("OperationTexts", "Bayer 8×8")},
};

// Linear search in which the first matching row wins. A null choice matches only rows with a null
// choice, and a given choice matches only rows with an equal word. Example: find("rotate", "90")
// skips {"rotate", nullptr} because one choice is null and the other is not, then returns the 90°
// clockwise text. It returns nullptr when no row matches.
const char* find(std::string_view name, const char* choice) {
  for (const Caption& c : kCaptions) {
    if (name != c.name) continue;
    if ((choice == nullptr) != (c.choice == nullptr)) continue;
    if (choice == nullptr || std::string_view(choice) == c.choice) return c.text;
  }
  return nullptr;
}

// The null from a failed find becomes an empty QString instead of being passed to translate.
QString translated(const char* text) { return text ? QCoreApplication::translate("OperationTexts", text) : QString(); }

}  // namespace

QString OperationTexts::caption(std::string_view name) { return translated(find(name, nullptr)); }

QString OperationTexts::choice(std::string_view name, std::string_view word) {
  // Copied into a std::string because a string_view need not end in a NUL, and find compares
  // through a C string.
  const std::string w(word);
  return translated(find(name, w.c_str()));
}

QString OperationTexts::failure(const OperationFailed& e) {
  // The same caption names the operation in every message below; for Done the caption alone is
  // returned.
  const QString what = caption(e.operation().name);
  switch (e.result()) {
    case OperationResult::DoesNotFit:
      return tr("«%1» не помещается в картинку %2 на %3 точек").arg(what).arg(e.width()).arg(e.height());
    case OperationResult::NeedsMachineStep:
      return tr("Для «%1» нужны шаг станка и размер пикселя").arg(what);
    case OperationResult::SizeOutOfRange:
      // With the wanted size known, the message gives it beside both program limits, all grouped
      // as the language groups them.
      if (e.wanted()) {
        return tr("«%1» дала бы картинку %2 на %3 точек, а программа берёт картинки не больше %4 точек и %5 на "
                  "сторону")
            .arg(what, Numbers::whole(e.wanted()->width),
                 Numbers::whole(e.wanted()->height),
                 Numbers::whole(static_cast<qint64>(kMaxPicturePixels)),
                 Numbers::whole(kMaxPictureSide));
      }
      return tr("«%1» дала бы картинку больше, чем программа берёт").arg(what);
    case OperationResult::BadArguments:
      return tr("«%1»: значения вне допустимых").arg(what);
    case OperationResult::Done:
      break;
  }
  return what;
}

// Builds one entry per item, in the order of items, with a caption in the window's language. For a
// choice, the entry's single argument is the choice's index within the operation, as a double, and
// its caption is that choice's text. Otherwise the entry has no arguments and takes the
// operation's own caption.
std::vector<OperationTexts::MenuEntry> OperationTexts::editMenu() {
  struct Item {
    const char* name;
    const char* choice;
    const char* objectName;
  };
  const Item items[] = {
      {"rotate", "90", "actRotateClockwise"}, {"rotate", "270", "actRotateCounterClockwise"},
      {"rotate", "180", "actRotate180"},      {"mirror", "h", "actMirrorLeftRight"},
      {"mirror", "v", "actMirrorTopBottom"},  {"negative", nullptr, "actNegative"},
  };
  std::vector<MenuEntry> entries;
  for (const Item& item : items) {
    const Operation& op = OperationNamed(item.name);
    MenuEntry entry{&op, {}, {}, QString::fromLatin1(item.objectName)};
    if (item.choice != nullptr) {
      const std::optional<int> index = op.choiceIndex(item.choice);
      // A choice word the operation does not know means the table and the operation disagree; it
      // throws instead of building a wrong menu entry.
      if (!index) throw std::logic_error(std::string("no choice ") + item.choice + " of " + item.name);
      entry.arguments = {static_cast<double>(*index)};
      entry.caption = choice(item.name, item.choice);
    } else {
      entry.caption = caption(item.name);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace velmar
