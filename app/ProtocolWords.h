#pragma once

#include <QCoreApplication>
#include <QString>
#include <string_view>

#include "link/Machines.h"

namespace velmar {

// The window's words for a machine: each machine has its own file of them,
// beside the others, found by the machine's key.
class ProtocolWords {
 public:
  virtual ~ProtocolWords() = default;
  // The machine's name in the machine box, and what it is, for its tip.
  virtual QString machineName() const = 0;
  virtual QString machineTip() const { return machineName(); }
  // What a stop sends after the last whole line, as the operator knows it.
  virtual QString stopStrings() const = 0;
  // A step of the stop (StepReport::what) as the operator knows it.
  virtual QString stopStep(std::string_view what) const { return QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())); }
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

const ProtocolWords& WordsFor(const Machine& machine);
const ProtocolWords& WordsFor(const MachineProtocol& protocol);

}  // namespace velmar
