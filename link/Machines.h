#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "job/JobFamily.h"
#include "job/JobText.h"
#include "link/MachineProtocol.h"

namespace velmar {

// One machine the program drives: the key the settings and the command line
// know it by, and its protocol, which says what it can do and which jobs it
// takes. The list is the only place that names its members; everything
// else asks it.
struct Machine {
  std::string_view key;
  const MachineProtocol* protocol;
};

// Every machine, the first being the one a fresh start chooses.
std::span<const Machine> Machines();
// The machine of a key; none for a key the list does not have.
const Machine* MachineByKey(std::string_view key);
// The first machine of the list that takes jobs of `family`.
const Machine& MachineTaking(JobFamily family);
// The list's entry of a protocol (the first machine for one not listed).
const Machine& MachineOf(const MachineProtocol& protocol);

// The family a job's lines are of, told from its first line (the DM/PL
// header, or G-code); none for lines of neither (a plot, lines of a test).
std::optional<JobFamily> JobFamilyOfLines(const JobText& job);

// A job of one family given to a machine that takes the other. what() is
// English; the window words it from the two families.
class JobForOtherMachine : public std::invalid_argument {
 public:
  JobForOtherMachine(JobFamily job, JobFamily machine);
  JobFamily job() const { return job_; }
  JobFamily machine() const { return machine_; }

 private:
  JobFamily job_;
  JobFamily machine_;
};

// Refuses with JobForOtherMachine a job whose lines are of the other
// family than `protocol` takes.
void RefuseOtherFamily(const JobText& job, const MachineProtocol& protocol);

}  // namespace velmar
