#include "app/ProtocolWords.h"

namespace velmar {

const ProtocolWords& DmplProtocolWords();
const ProtocolWords& GrblProtocolWords();

const ProtocolWords& WordsFor(MachineFamily family) {
  switch (family) {
    case MachineFamily::Grbl: return GrblProtocolWords();
    case MachineFamily::Dmpl: break;
  }
  return DmplProtocolWords();
}

}  // namespace velmar
