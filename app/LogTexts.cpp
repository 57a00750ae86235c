#include "app/LogTexts.h"

#include "app/ErrorTexts.h"

namespace velmar {

namespace {
QString LineOrNone(const std::optional<std::size_t>& line) {
  return line ? QString::number(*line) : LogTexts::tr("нет");
}
}  // namespace

const char* const LogTexts::kRunOpening = QT_TR_NOOP("Печать: порт ");

QString LogTexts::runOpening() const { return tr(kRunOpening); }

QStringList LogTexts::runOpenings() {
  QStringList openings{tr(kRunOpening), QString::fromUtf8(kRunOpening), PrintLogWords().runOpening()};
  openings.removeDuplicates();
  return openings;
}

QString LogTexts::openRefused(const QString& portName, const EComPort& error) const {
  return runOpening() + tr("%1 не открыт: %2").arg(portName, ErrorTexts::port(error));
}

QString LogTexts::runBegins(const RunBeginFacts& f) const {
  return runOpening() + tr("%1 (%2), задание %3 байт, %4 строк, с строки %5, к отправке %6 байт, ответов ждём %7")
                            .arg(f.portName, f.device)
                            .arg(f.jobBytes)
                            .arg(f.lines)
                            .arg(f.fromLine)
                            .arg(f.bytesToSend)
                            .arg(f.answersExpected);
}

QString LogTexts::answer(const AnswerFacts& f) const {
  return tr("Ответ %1 из %2 после строки %3: передано %4 байт, время %5")
      .arg(f.number)
      .arg(f.expected)
      .arg(f.afterLine)
      .arg(f.bytesHanded)
      .arg(ClockText(f.elapsedMs));
}

QString LogTexts::silence(const SilenceFacts& f) const {
  return tr("Станок молчит %1 после строки %2 (ответов %3 из %4); печать ждёт его ответа")
      .arg(ClockText(f.silentMs))
      .arg(f.afterLine)
      .arg(f.answers)
      .arg(f.expected);
}

QString LogTexts::runEnds(const RunEndFacts& f) const {
  QString how;
  switch (f.ending) {
    case RunEnding::Ended: how = tr("конец: отправлено всё"); break;
    case RunEnding::Stopped: how = tr("остановлено (Стоп)"); break;
    case RunEnding::Failed: how = tr("сбой: %1").arg(f.failure ? ErrorTexts::port(*f.failure) : QString()); break;
    case RunEnding::StopStringsLate:
      how = tr("прервано: строки остановки не ушли за %1 мс, порт закрыт").arg(f.limitMs);
      break;
    case RunEnding::ClosedWithoutStop: how = tr("прервано: порт закрыт без строк остановки"); break;
  }
  return tr("Итог: %1; передано в порт %2 байт, подтверждено ответами %3 байт; последняя подтверждённая строка %4, "
            "последняя переданная строка %5; ответов %6, посторонних байтов %7; время %8")
      .arg(how)
      .arg(f.bytesHanded)
      .arg(f.bytesAnswered)
      .arg(LineOrNone(f.lastAnswered), LineOrNone(f.lastHanded))
      .arg(f.answers)
      .arg(f.strayBytes)
      .arg(ClockText(f.elapsedMs));
}

}  // namespace velmar
