// The window's words for GRBL: its flow, its stop, its states, and GRBL
// 1.1's error and alarm codes.

#include "app/ProtocolWords.h"
#include "app/Numbers.h"
#include "link/GrblProtocol.h"

namespace velmar {

namespace {

// Adds GRBL's stop steps, its states and its fault messages to the common texts. Error and alarm
// codes are worded by the tables below.
class GrblWords final : public ProtocolWords {
  Q_DECLARE_TR_FUNCTIONS(GrblWords)

 public:
  QString machineName() const override { return tr("GRBL (G-код)"); }
  QString machineTip() const override { return tr("Контроллер GRBL 1.1 в лазерном режиме (G-код, 115200 бод)"); }
  // Each step is matched by its exact key. An unknown key gets the base class's wording.
  QString stopStep(std::string_view what) const override {
    if (what == "hold") return tr("остановка подачи (!)");
    if (what == "reset") return tr("сброс контроллера (Ctrl-X)");
    if (what == "laser-off") return tr("лазер выключен (M5)");
    if (what == "home") return tr("головка в ноль (G0 X0 Y0)");
    return ProtocolWords::stopStep(what);
  }
  QString stopStrings() const override {
    return tr("остановка подачи, сброс контроллера, лазер выключен и головка в ноль");
  }
  // The buffer size is inserted as a plain number, unlike the DM/PL limit, which goes through
  // Numbers::whole.
  QString flowRule() const override {
    return tr("Контроллер GRBL держит %1 байт принятых строк и отвечает «ok» на каждую; строк без ответа никогда "
              "не больше, чем в них помещается.")
        .arg(GrblProtocol::kReceiveBuffer);
  }
  // Matches on prefixes because the status report can add a substate after a colon, as in Hold:1
  // or Door:2. A state that matches nothing is shown as it came.
  QString machineState(const QString& state) const override {
    if (state.startsWith(QLatin1String("Idle"))) return tr("ждёт");
    if (state.startsWith(QLatin1String("Run"))) return tr("работает");
    // The exact Hold:0 must be tested before the Hold prefix, or a finished hold would read as
    // still braking.
    if (state == QLatin1String("Hold:0")) return tr("пауза, стоит");
    if (state.startsWith(QLatin1String("Hold"))) return tr("пауза, тормозит");
    if (state.startsWith(QLatin1String("Alarm"))) return tr("тревога");
    if (state.startsWith(QLatin1String("Home"))) return tr("едет в исходную");
    if (state.startsWith(QLatin1String("Door"))) return tr("открыта дверца");
    if (state.startsWith(QLatin1String("Check"))) return tr("проверка программы");
    if (state.startsWith(QLatin1String("Jog"))) return tr("ручной ход");
    if (state.startsWith(QLatin1String("Sleep"))) return tr("спит");
    return state;
  }
  QString settingsWarning() const override {
    return tr("Лазерный режим контроллера выключен ($32=0): он будет останавливаться на каждой смене мощности. "
              "Включите его: $32=1.");
  }
  QString fault(const MachineFault& f) const override {
    // Only a refused line is the controller's own word on a line; anything
    // else happened while it ran some line up to the last it took.
    const auto number = [](std::size_t n) { return Numbers::whole(static_cast<qint64>(n)); };
    // Builds the line part of the message. For example: jobLine 120 on an Error gives " в строке
    // 120". firstLine 100 with jobLine 120 gives " на одной из строк 100–120". jobLine 120 alone
    // gives " после строки 120, последней принятой". Without jobLine the part is empty.
    const QString line = !f.jobLine ? QString()
                         : f.kind == MachineFault::Kind::Error ? tr(" в строке %1").arg(number(*f.jobLine))
                         : f.firstLine ? tr(" на одной из строк %1–%2").arg(number(*f.firstLine), number(*f.jobLine))
                                       : tr(" после строки %1, последней принятой").arg(number(*f.jobLine));
    switch (f.kind) {
      case MachineFault::Kind::NoGreeting: return tr("контроллер не ответил приветствием, даже после сброса");
      case MachineFault::Kind::NoAnswer: return tr("контроллер не отвечает");
      case MachineFault::Kind::AlarmState:
        return tr("контроллер в состоянии тревоги: снимите блокировку ($X) или отправьте его в исходную ($H)");
      case MachineFault::Kind::Error:
        // arg(line, ...) fills %2 and %3 together after the code fills %1, so a text from the
        // table cannot be read as a marker.
        return tr("ошибка %1%2: %3").arg(f.code).arg(line, error(f.code));
      case MachineFault::Kind::Alarm:
        return tr("тревога %1%2: %3").arg(f.code).arg(line, alarm(f.code));
      case MachineFault::Kind::Reset: return tr("контроллер перезапустился%1").arg(line);
      case MachineFault::Kind::PowerMismatch:
        // Here code carries the controller's $30 value and expected carries the power the job was
        // compiled for.
        return tr("полная мощность контроллера $30=%1, а задание сделано для %2; «Мощность $30» поставлена по "
                  "контроллеру, скомпилируйте задание заново")
            .arg(f.code)
            .arg(f.expected);
      case MachineFault::Kind::LaserModeOff:
        return tr("лазерный режим контроллера выключен ($32=0): каждый холостой ход прожигал бы; включите его "
                  "командой $32=1");
      case MachineFault::Kind::UnexpectedAnswer:
        // Once an answer arrives for a line that was never sent, the count of unanswered bytes is
        // lost.
        return tr("контроллер ответил на строку, которую ему не посылали%1: его буфер больше нельзя сосчитать")
            .arg(line);
      case MachineFault::Kind::Silent:
        // code is taken as milliseconds and rounded up to whole seconds for the %n plural: 1500
        // gives 2, 1000 gives 1, 0 gives 0.
        return tr("контроллер замолчал%1: ни слова за %n с", nullptr, (f.code + 999) / 1000).arg(line);
    }
    // Reached only for a kind that no case names.
    return {};
  }

 private:
  // Codes that have no case, such as 18, 19 or anything above 38, get the generic text.
  static QString error(int code) {
    switch (code) {
      case 1: return tr("слово G-кода без буквы");
      case 2: return tr("число пропущено или записано неверно");
      case 3: return tr("неизвестная контроллеру команда «$»");
      case 4: return tr("отрицательное значение там, где нужно положительное");
      case 5: return tr("возврат в исходную не включён в настройках");
      case 6: return tr("импульс шага должен быть длиннее 3 мкс");
      case 7: return tr("настройки не прочитались и заменены стандартными");
      case 8: return tr("команда «$», которой нужен простаивающий контроллер");
      case 9: return tr("G-код заблокирован во время тревоги или ручного хода");
      case 10: return tr("программным пределам нужен включённый возврат в исходную");
      case 11: return tr("строка слишком длинная и не выполнена");
      case 12: return tr("настройка дала бы слишком большую частоту шагов");
      case 13: return tr("открыта дверца");
      case 14: return tr("строка слишком длинная, чтобы её сохранить");
      case 15: return tr("цель ручного хода за пределами станка");
      case 16: return tr("неверная команда ручного хода");
      case 17: return tr("лазерному режиму нужен выход ШИМ");
      case 20: return tr("неподдерживаемая или неверная команда G-кода");
      case 21: return tr("две команды одной модальной группы в строке");
      case 22: return tr("подача не задана");
      case 23: return tr("команде нужно целое значение");
      case 24: return tr("две команды с осевыми словами в строке");
      case 25: return tr("слово повторено в строке");
      case 26: return tr("команде не хватает осевых слов");
      case 27: return tr("неверный номер строки");
      case 28: return tr("команде не хватает значения");
      case 29: return tr("системы координат G59.x не поддерживаются");
      case 30: return tr("G53 допускается только с G0 и G1");
      case 31: return tr("осевые слова, которые никакая команда не использует");
      case 32: return tr("дуге не хватает осевого слова в её плоскости");
      case 33: return tr("неверная цель движения");
      case 34: return tr("неверный радиус дуги");
      case 35: return tr("дуге не хватает смещения в её плоскости");
      case 36: return tr("значения, которые ничем не используются");
      case 37: return tr("коррекция длины инструмента не на оси длины инструмента");
      case 38: return tr("номер инструмента больше наибольшего");
      default: return tr("ошибка, которую контроллер не описал");
    }
  }
  static QString alarm(int code) {
    switch (code) {
      case 1: return tr("сработал концевик: положение, скорее всего, потеряно, нужен возврат в исходную");
      case 2: return tr("движение за пределы станка (программный предел): положение сохранено");
      case 3: return tr("сброс во время движения: положение, скорее всего, потеряно, нужен возврат в исходную");
      // Both probe alarms share one text.
      case 4:
      case 5: return tr("сбой щупа");
      case 6: return tr("возврат в исходную прерван сбросом");
      case 7: return tr("во время возврата в исходную открылась дверца");
      case 8: return tr("при возврате в исходную не удалось отойти от концевика");
      case 9: return tr("при возврате в исходную концевик не найден");
      default: return tr("тревога, которую контроллер не описал");
    }
  }
};

}  // namespace

// Built once, on the first call, and shared for the rest of the program.
const ProtocolWords& GrblProtocolWords() {
  static const GrblWords words;
  return words;
}

}  // namespace velmar
