#pragma once

#include <QCoreApplication>
#include <QStringList>

#include "link/PrintLog.h"

namespace velmar {

// The print log's lines in the window's language. Runs started from the
// command line write its English ones into the same file; the log view
// knows both.
class LogTexts : public PrintLogWords {
  Q_DECLARE_TR_FUNCTIONS(LogTexts)

 public:
  QString text(Text which) const override;
  QString failure(const EComPort& error) const override;
  QString fault(const MachineFault& fault) const override;
  QString stepName(const std::string& what) const override;
  // The machine whose faults the log words (the window's chosen one).
  void setMachine(const MachineProtocol* machine) { machine_ = machine; }

  // Every beginning a run's first line may have in a log: this window's,
  // the source language's and the command line's.
  static QStringList runOpenings();

 private:
  const MachineProtocol* machine_ = nullptr;
};

}  // namespace velmar
