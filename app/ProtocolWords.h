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
};

const ProtocolWords& WordsFor(MachineFamily family);

}  // namespace velmar
