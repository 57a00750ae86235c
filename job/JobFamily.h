#pragma once

namespace velmar {

// The kinds of job the program makes: DM/PL run lines (and the HP-GL walk
// exported beside them), or G-code. A machine takes jobs of one kind.
enum class JobFamily { Dmpl, Gcode };

}  // namespace velmar
