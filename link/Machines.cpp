/*
 * Keeps a fixed two-entry table that pairs each settings key with a protocol object, and answers
 * lookups over it by key, by job family or by protocol pointer. The lookups by family and by
 * protocol fall back to the table's first entry, while the lookup by key gives null.
 * RefuseOtherFamily reads a job's family from its first line alone and throws only when that line
 * names the other family, so a job of neither family passes.
 */
#include "link/Machines.h"

#include <array>
#include <string>

#include "job/DmplJobFile.h"
#include "link/DmplProtocol.h"
#include "link/GrblProtocol.h"

namespace velmar {

namespace {

// The keys are those the window's settings have always stored.
const std::array kMachines = {
    Machine{"dmpl", &Dmpl()},
    Machine{"grbl", &Grbl()},
};

// Any family other than Gcode is worded as DM/PL, and the two words are spliced into the
// exception's what().
std::string FamilyName(JobFamily family) { return family == JobFamily::Gcode ? "a G-code" : "a DM/PL"; }

}  // namespace

std::span<const Machine> Machines() { return kMachines; }

const Machine* MachineByKey(std::string_view key) {
  for (const Machine& machine : kMachines) {
    if (machine.key == key) return &machine;
  }
  return nullptr;
}

const Machine& MachineTaking(JobFamily family) {
  for (const Machine& machine : kMachines) {
    if (machine.protocol->jobFamily() == family) return machine;
  }
  return kMachines.front();
}

const Machine& MachineOf(const MachineProtocol& protocol) {
  for (const Machine& machine : kMachines) {
    if (machine.protocol == &protocol) return machine;
  }
  return kMachines.front();
}

std::optional<JobFamily> JobFamilyOfLines(const JobText& job) {
  if (job.empty()) return std::nullopt;
  return JobFamilyOf(job.line(0));
}

JobForOtherMachine::JobForOtherMachine(JobFamily job, JobFamily machine)
    : std::invalid_argument(FamilyName(job) + " job for a machine that takes " + FamilyName(machine) + " job"),
      job_(job),
      machine_(machine) {}

void RefuseOtherFamily(const JobText& job, const MachineProtocol& protocol) {
  const std::optional<JobFamily> family = JobFamilyOfLines(job);
  if (family && *family != protocol.jobFamily()) throw JobForOtherMachine(*family, protocol.jobFamily());
}

}  // namespace velmar
