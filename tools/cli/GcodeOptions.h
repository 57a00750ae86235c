#pragma once

#include <string>
#include <vector>

#include "link/Machines.h"
#include "cli/Args.h"
#include "imaging/Picture.h"
#include "job/GcodeFigures.h"
#include "job/GcodeJob.h"
#include "job/GrblMotion.h"
#include "link/MachineProtocol.h"

namespace velmar::cli {

// --machine dmpl|grbl: the machine family a picture is compiled for (DM/PL
// when not given). A job file's family is told by its content.
const Machine& MachineOption(const Args& args);

// The options that make a G-code job from a picture, and the flags among
// them (for Args).
extern const std::vector<std::string> kGcodeJobOptions;
extern const std::vector<std::string> kGcodeFlags;
// The controller's settings for the time estimate.
extern const std::vector<std::string> kGrblMachineOptions;

// a, then b: the lists of options a verb takes.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b);

// The settings from --step (required), --pixel (required), --passes,
// --mode, --feed, --power, --min-power, --max-power, --overscan, --accel,
// --one-way and --origin Y,X (mm). --mode defaults to gray for a grayscale
// picture (shades of grey, R = G = B) unless --passes is given, to on/off for
// anything else. Usage errors for values out of range.
GcodeSettings GcodeSettingsOptions(const Args& args, const Picture& picture);

// --accel ($120 and $121), --rapid ($110 and $111), --junction ($11),
// --planner-blocks.
GrblMachine GrblMachineOptions(const Args& args);

// Refuses the options of the other family (a usage error naming one).
void RefuseGcodeOptions(const Args& args, const char* why);
void RefuseOptions(const Args& args, const std::vector<std::string>& names, const char* why);

// Refuses (a usage error naming the first given) the options that make a
// G-code job from a picture, for a G-code job file: its header says how it
// was made. `kept` names those that the verb takes for a job file too.
void RefusePictureOptionsForGcodeJob(const Args& args, const std::vector<std::string>& kept = {});

// --limit Y,X in mm for a G-code job: refuses (a failure) a job whose head
// would travel (run-ups included) past Y or X; 0 leaves that axis open. The
// first form reads the job's travel box only when --limit is given; the
// second takes a travel box that the caller has read already.
void RefuseGcodePastLimit(const JobText& job, const Args& args, const std::string& what);
void RefuseGcodePastLimit(const GcodeBox& travel, const Args& args, const std::string& what);

}  // namespace velmar::cli
