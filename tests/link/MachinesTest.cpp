// The list of machines, and the print run that sends a job only to a
// machine of its family.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <set>
#include <string>

#include "link/Machines.h"
#include "link/PrintRun.h"

namespace velmar {
namespace {

class NoView final : public PrintView {
 public:
  void showRun(const RunProgress&) override {}
  void runFinished(RunOutcome) override {}
  void showError(const EComPort&) override {}
};

std::shared_ptr<const JobText> JobOf(std::initializer_list<std::string_view> lines) {
  auto job = std::make_shared<JobText>();
  for (std::string_view line : lines) job->addLine(line);
  return job;
}

// Each machine is found by its key and by its protocol; the keys are the
// settings' ones and no two machines share a key or a protocol.
TEST(Machines, EachIsFoundByItsKeyAndItsProtocol) {
  std::set<std::string_view> keys;
  std::set<const MachineProtocol*> protocols;
  for (const Machine& machine : Machines()) {
    EXPECT_TRUE(keys.insert(machine.key).second) << machine.key;
    EXPECT_TRUE(protocols.insert(machine.protocol).second) << machine.key;
    EXPECT_EQ(MachineByKey(machine.key), &machine);
    EXPECT_EQ(&MachineOf(*machine.protocol), &machine);
    EXPECT_EQ(MachineTaking(machine.protocol->jobFamily()).protocol->jobFamily(), machine.protocol->jobFamily());
  }
  ASSERT_NE(MachineByKey("dmpl"), nullptr);
  ASSERT_NE(MachineByKey("grbl"), nullptr);
  EXPECT_EQ(MachineByKey("marlin"), nullptr);
  EXPECT_EQ(MachineByKey(""), nullptr);
  EXPECT_EQ(Machines().front().key, "dmpl");
  // A machine that has controller commands says their lines.
  for (const Machine& machine : Machines()) {
    const MachineProtocol& p = *machine.protocol;
    EXPECT_EQ(!p.controllerLine(ControllerCommand::Unlock).empty(), p.abilities().controllerCommands) << machine.key;
    // The operator's waits are those of a machine whose answers open them.
    EXPECT_EQ(p.abilities().operatorWaits, p.answersOpenWaits()) << machine.key;
  }
}

// The family of a job's lines: from its first line; lines of neither
// family (a test's, a plot's) have none and go anywhere.
TEST(Machines, AJobsFamilyIsToldFromItsFirstLine) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    std::optional<JobFamily> family;
  };
  const Case cases[] = {
      {{";: ECN-0 ", "D0,100 "}, JobFamily::Dmpl},
      {{"G21", "G90", "M4 S0"}, JobFamily::Gcode},
      {{"(Velmar)", "G21"}, JobFamily::Gcode},
      {{"IN;", "SP1;"}, std::nullopt},
      {{"aaaa "}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(JobFamilyOfLines(*JobOf(c.lines)), c.family);
}

// The run refuses another family's job before anything changes: the port
// named is never opened (it does not exist, and the refusal is not the
// port's), the state stays as it was; a job of its own family gets to the
// port.
TEST(Machines, ThePrintRunSendsAJobOnlyToAMachineOfItsFamily) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  NoView view;
  const QString noPort = QStringLiteral("/dev/velmar-no-such-port");
  const std::shared_ptr<const JobText> gcode = JobOf({"G21", "G90", "G0 X1"});
  const std::shared_ptr<const JobText> dmpl = JobOf({";: ECN-0 ", "D0,100 "});
  struct Case {
    const char* machine;
    std::shared_ptr<const JobText> refused, taken;
  };
  for (const Case& c : {Case{"dmpl", gcode, dmpl}, Case{"grbl", dmpl, gcode}}) {
    PrintRun run(view, *MachineByKey(c.machine)->protocol);
    try {
      run.print(noPort, c.refused, 2);
      ADD_FAILURE() << c.machine << ": no refusal";
    } catch (const JobForOtherMachine& e) {
      EXPECT_EQ(e.machine(), run.protocol().jobFamily());
      EXPECT_NE(e.job(), e.machine());
    }
    EXPECT_EQ(run.state(), RunState::Idle) << c.machine;
    EXPECT_EQ(run.lastJob(), nullptr) << c.machine;
    EXPECT_THROW(run.print(noPort, c.taken), EComPort) << c.machine;
  }
}

}  // namespace
}  // namespace velmar
