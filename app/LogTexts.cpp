/*
 * Supplies the print log's texts in the window's language by overriding PrintLogWords. text maps
 * each listed Text value to a Russian source string passed through tr, and leaves any other value
 * to the base words. failure goes to the shared error texts. stepName and fault use the words of
 * the machine set through setMachine, or the base words while none is set. runOpenings gathers
 * every form a run's first line may begin with, so that the log view can find runs whatever
 * language wrote them.
 */
#include "app/LogTexts.h"

#include "app/ErrorTexts.h"
#include "app/ProtocolWords.h"

namespace velmar {

namespace {
// Marked for translation under the "LogTexts" context but kept as the Russian source, so
// runOpenings can offer both the translated and the untranslated form.
const char* const kRunOpening = QT_TRANSLATE_NOOP("LogTexts", "Печать: порт ");
}  // namespace

// The %1, %2 and later markers are left in the returned text for the caller to fill.
QString LogTexts::text(Text which) const {
  switch (which) {
    case Text::RunOpening: return tr(kRunOpening);
    case Text::OpenRefused: return tr("%1 не открыт: %2");
    case Text::RunBegins:
      return tr("%1 (%2), задание %3 байт, %4 строк, с строки %5, к отправке %6 байт, ответов ждём %7");
    case Text::Answer: return tr("Ответ %1 из %2 после строки %3: передано %4 байт, время %5");
    case Text::Silence: return tr("Станок молчит %1 после строки %2 (ответов %3 из %4); печать ждёт его ответа");
    case Text::Ended: return tr("конец: отправлено всё");
    case Text::Stopped: return tr("остановлено (Стоп): после последней целой строки ушли строки остановки");
    case Text::Failed: return tr("сбой: %1");
    case Text::Faulted: return tr("станок остановил печать: %1; затем %2");
    case Text::Refused: return tr("станок не принял печать: %1; больше ничего не отправлено");
    case Text::StepConfirmed: return tr("%1 (подтверждено)");
    case Text::StepUnconfirmed: return tr("%1 (отправлено, не подтверждено)");
    case Text::StepsNone: return tr("для остановки ничего не отправлено");
    case Text::LostAnswers:
      return tr("; ответов потеряно на линии: %1, к строке %2 (на какие строки — неизвестно; выполнено, не подтверждено)");
    case Text::MachineState: return tr("Контроллер: %1 в %2, %3");
    case Text::StopNotDrained:
      return tr("остановлено (Стоп), но не до конца: строки остановки отданы порту, а %1 байт не ушли за %2 мс до "
                "закрытия порта");
    case Text::EndNotDrained:
      return tr("прервано: все строки отданы порту, а %1 байт не ушли за %2 мс до закрытия порта");
    case Text::ClosedWithoutStop: return tr("прервано: порт закрыт без строк остановки");
    case Text::Result:
      return tr("Итог: %1; передано в порт %2 байт, подтверждено ответами %3 байт; последняя подтверждённая строка "
                "%4, последняя переданная строка %5; ответов %6, посторонних байтов %7; время %8");
    case Text::NoLine: return tr("нет");
  }
  // Reached for any Text value not listed in the switch above.
  return PrintLogWords::text(which);
}

QString LogTexts::failure(const EComPort& error) const { return ErrorTexts::port(error); }

// A stop's steps and a machine's faults in the words of the machine the
// window has chosen.
QString LogTexts::stepName(const std::string& what) const {
  // machine_ is not owned; the machine given to setMachine must stay alive while it is set.
  return machine_ ? WordsFor(*machine_).stopStep(what) : PrintLogWords::stepName(what);
}

QString LogTexts::fault(const MachineFault& fault) const {
  return machine_ ? WordsFor(*machine_).fault(fault) : PrintLogWords::fault(fault);
}

QStringList LogTexts::runOpenings() {
  // When no translation is installed, tr returns the source text, so the first two entries are
  // equal and removeDuplicates keeps only one.
  QStringList openings{tr(kRunOpening), QString::fromUtf8(kRunOpening), PrintLogWords().runOpening()};
  openings.removeDuplicates();
  return openings;
}

}  // namespace velmar
