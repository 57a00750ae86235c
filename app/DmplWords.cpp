// The window's words for DM/PL.

#include "app/ProtocolWords.h"
#include "app/Numbers.h"
#include "link/DmplProtocol.h"

namespace velmar {

namespace {

// Overrides only the name, tip, stop and flow texts. Every other text comes from ProtocolWords.
class DmplWords final : public ProtocolWords {
  Q_DECLARE_TR_FUNCTIONS(DmplWords)

 public:
  QString machineName() const override { return tr("DM/PL"); }
  QString machineTip() const override { return tr("Плоттер DM/PL, 9600 бод"); }
  QString stopStrings() const override { return tr("возврат в ноль и конец задания"); }
  QString flowRule() const override {
    // The block limit is inserted through Numbers::whole, so the number is written the way the
    // window writes whole numbers.
    return tr("После каждого блока больше %1 байт станок отвечает одним байтом, и печать ждёт этого ответа.")
        .arg(Numbers::whole(DmplProtocol::kStartBlockLimit));
  }
};

}  // namespace

const ProtocolWords& DmplProtocolWords() {
  // A function-local static is built once, on the first call; C++ makes that first construction
  // thread-safe. The returned reference stays valid until the program ends.
  static const DmplWords words;
  return words;
}

}  // namespace velmar
