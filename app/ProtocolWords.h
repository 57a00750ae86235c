#pragma once

#include <QCoreApplication>
#include <QString>

#include "link/MachineProtocol.h"

namespace velmar {

// The window's words for what a machine protocol does: each protocol has
// its own file of them, beside the others.
class ProtocolWords {
 public:
  virtual ~ProtocolWords() = default;
  // What a stop sends after the last whole line, as the operator knows it.
  virtual QString stopStrings() const = 0;
  // How the machine's answers pace a print, in a sentence.
  virtual QString flowRule() const = 0;
  // Why the machine ended a run by itself.
  virtual QString fault(const MachineFault& fault) const {
    (void)fault;
    return {};
  }
  // A reporting machine's state ("Idle", "Hold:0" ...) in words.
  virtual QString machineState(const QString& state) const { return state; }
  // A setting of the machine's that makes it burn other than the job means.
  virtual QString settingsWarning() const { return {}; }
};

const ProtocolWords& WordsFor(MachineFamily family);

}  // namespace velmar
