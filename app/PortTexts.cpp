/*
 * Turns the program's port errors, missing-line errors and job-machine mismatches into the
 * window's translatable messages. Each function is stateless and only formats what its arguments
 * carry.
 */
#include "app/ErrorTexts.h"

namespace velmar {

QString ErrorTexts::port(const EComPort& error) {
  switch (error.failure()) {
    case PortFailure::PropertyWhileOpen:
      return tr("Нельзя менять свойство, пока порт открыт");
    case PortFailure::NoSuchPort: {
      const QString text = tr("Попытка открыть несуществующий COM-порт");
      const QString which = PortAndDevice(error.portName(), error.device());
      // Without a known port or device, the message stands alone, with no trailing colon.
      return which.isEmpty() ? text : text + QStringLiteral(": ") + which;
    }
    case PortFailure::PortBusy:
      return tr("Порт занят другой программой");
    case PortFailure::NoPermission: {
      const PortAccess& access = error.access();
      QString text = tr("Нет прав на доступ к порту %1 (группа %2, права %3)")
                         .arg(error.device(), access.group, QString::number(access.mode & 0777, 8));
      // joiningHelps chooses between two kinds of advice: telling the user to join the group, or
      // saying that only an administrator can give access.
      if (access.joiningHelps()) {
        text += QLatin1Char('\n') + tr("Пользователь должен входить в группу %1: sudo usermod -aG %1 $USER, "
                                       "затем войти в систему заново")
                                        .arg(access.group);
      } else {
        text += QLatin1Char('\n') + tr("Группа %1 не может читать и писать этот порт: доступ к нему может дать "
                                       "только администратор")
                                        .arg(access.group);
      }
      return text;
    }
    case PortFailure::SetupComm:
      return tr("Ошибка функции SetupComm");
    case PortFailure::SetCommState:
      return tr("Ошибка функции SetCommState");
    case PortFailure::WriteFailed:
      return tr("Ошибка записи в порт");
    case PortFailure::ReadFailed:
      return tr("Ошибка чтения из порта");
    case PortFailure::EscapeCommFunction:
      return tr("Ошибка функции EscapeCommFunction");
    case PortFailure::PurgeComm:
      return tr("Ошибка функции PurgeComm");
  }
  // Reached only for a failure value that no case covers; the exception's own UTF-8 text is shown
  // then.
  return QString::fromUtf8(error.what());
}

QString ErrorTexts::noSuchLine(const NoSuchLine& error) {
  return tr("Нет строки %1: в задании строки 0..%2").arg(error.line()).arg(error.lastLine());
}

QString ErrorTexts::jobFamily(JobFamily family) {
  return family == JobFamily::Gcode ? tr("G-код") : tr("DM/PL");
}

QString ErrorTexts::otherMachine(JobFamily job, JobFamily machineTakes, const QString& machineName) {
  // An empty machine name gives the generic word for a machine, rather than a name with a blank in
  // it.
  const QString machine = machineName.isEmpty() ? tr("станок") : tr("станок %1").arg(machineName);
  return tr("Задание — %1, а %2 принимает только %3: задание ему не отправлено. Выберите станок для этого "
            "задания или нажмите «Компиляция» для выбранного")
      .arg(jobFamily(job), machine, jobFamily(machineTakes));
}

}  // namespace velmar
