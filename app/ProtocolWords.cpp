#include "app/ProtocolWords.h"

#include <array>
#include <utility>

namespace velmar {

const ProtocolWords& DmplProtocolWords();
const ProtocolWords& GrblProtocolWords();

namespace {

// One line per machine of the list (link/Machines.cpp), by its key.
const std::array<std::pair<std::string_view, const ProtocolWords& (*)()>, 2> kWords = {{
    {"dmpl", &DmplProtocolWords},
    {"grbl", &GrblProtocolWords},
}};

}  // namespace

const ProtocolWords& WordsFor(const Machine& machine) {
  for (const auto& [key, words] : kWords) {
    if (key == machine.key) return words();
  }
  return kWords.front().second();
}

const ProtocolWords& WordsFor(const MachineProtocol& protocol) { return WordsFor(MachineOf(protocol)); }

}  // namespace velmar
