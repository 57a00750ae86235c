#include "app/ProtocolWords.h"

namespace velmar {

const ProtocolWords& DmplProtocolWords();

const ProtocolWords& WordsFor(MachineFamily family) {
  switch (family) {
    case MachineFamily::Dmpl:
    case MachineFamily::Grbl: break;
  }
  return DmplProtocolWords();
}

}  // namespace velmar
