/*
 * Turns command-line options into G-code job settings and GRBL machine figures, and refuses
 * options that do not fit a verb's input. Decimal is the shared parser: it checks the text's shape
 * itself, then requires from_chars to consume the whole string, so a '+' sign, an exponent or
 * spaces are refused. GcodeSettingsOptions reads the options in an order that lets later bounds
 * depend on earlier values, the power limits in particular, and ends with CheckGcodeSettings. The
 * Refuse helpers only ask whether an option was given, and throw on the first one found.
 */
#include "cli/GcodeOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "workspace/Operations.h"

namespace velmar::cli {

// --accel is in both this list and kGrblMachineOptions, and --one-way is also listed in
// kGcodeFlags.
const std::vector<std::string> kGcodeJobOptions = {"--step",      "--mode",      "--feed",   "--power",
                                                   "--min-power", "--max-power", "--overscan", "--accel",
                                                   "--one-way"};
const std::vector<std::string> kGcodeFlags = {"--one-way"};
const std::vector<std::string> kGrblMachineOptions = {"--accel", "--rapid", "--junction", "--planner-blocks"};

// a is taken by value, so the caller's list is untouched; b's entries follow a's, and duplicates
// are kept.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

namespace {

// A decimal number: optional '-', digits, optionally a point (or, alone in
// its option, a comma) and more digits.
double Decimal(const std::string& text, const std::string& what, double low, double high, bool commaIsPoint) {
  // The comma is swapped on a copy, so the error message quotes the text as it was typed.
  std::string plain = text;
  if (commaIsPoint) {
    for (char& c : plain) {
      if (c == ',') c = '.';
    }
  }
  // An empty string sets ok to false. A lone "-" leaves ok true but digits false, so it is refused
  // below.
  std::size_t at = plain.starts_with('-') ? 1 : 0;
  bool digits = false, point = false, ok = at < plain.size();
  for (std::size_t i = at; i < plain.size() && ok; ++i) {
    if (plain[i] >= '0' && plain[i] <= '9') {
      digits = true;
    } else if (plain[i] == '.' && !point) {
      point = true;
    } else {
      ok = false;
    }
  }
  double value = 0;
  if (ok && digits) {
    // The shape is checked first, then from_chars must reach the end. For example, "-0,5" with
    // commaIsPoint becomes "-0.5" and reads -0.5.
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    ok = error == std::errc() && end == plain.data() + plain.size();
  }
  if (!ok || !digits) throw UsageError(what + " must be a number, not '" + text + "'");
  // Both ends of the range are inclusive.
  if (!(value >= low && value <= high)) {
    char range[96];
    std::snprintf(range, sizeof range, " must be from %g to %g", low, high);
    throw UsageError(what + range);
  }
  return value;
}

// Option decimals accept a comma as the point, so --accel 2,5 gives 2.5. The fallback is returned
// without a range check, which lets a default such as -1 lie outside the range.
double DecimalOr(const Args& args, const std::string& name, double fallback, double low, double high) {
  const auto text = args.option(name);
  return text ? Decimal(*text, name, low, high, true) : fallback;
}

}  // namespace

// With no --machine, the first entry of Machines() is the default. An unknown key is refused with
// every known key listed, joined by " or ".
const Machine& MachineOption(const Args& args) {
  const auto text = args.option("--machine");
  if (!text) return Machines().front();
  if (const Machine* machine = MachineByKey(*text)) return *machine;
  std::string keys;
  for (const Machine& machine : Machines()) keys += (keys.empty() ? "" : " or ") + std::string(machine.key);
  throw UsageError("--machine must be " + keys + ", not '" + *text + "'");
}

GcodeSettings GcodeSettingsOptions(const Args& args, const Picture& picture) {
  GcodeSettings s;
  const auto step = args.option("--step");
  if (!step) {
    throw UsageError("a G-code job needs --step MM, the machine unit in mm: a pixel is --pixel x --step mm wide");
  }
  // --step goes through ReadPositiveDecimal rather than Decimal, and its bounds are checked here
  // against kMinGcodeStepMm and kMaxGcodeStepMm.
  const std::optional<double> stepMm = ReadPositiveDecimal(*step);
  if (!stepMm || *stepMm < kMinGcodeStepMm || *stepMm > kMaxGcodeStepMm) {
    throw UsageError("--step must be a number of mm from 0.000001 to 10 (0.025 or 0,025), not '" + *step + "'");
  }
  s.stepMm = *stepMm;
  s.pixelSize = static_cast<int>(args.integer("--pixel", 1, 100));
  const auto mode = args.option("--mode");
  if (mode && *mode != "onoff" && *mode != "gray") throw UsageError("--mode must be onoff or gray, not '" + *mode + "'");
  // When --mode is absent, a given --passes chooses on/off even for a grayscale picture; with
  // --mode gray, --passes is refused.
  const bool passesGiven = args.option("--passes").has_value();
  if (mode) {
    s.mode = *mode == "gray" ? GcodeBurnMode::Gray : GcodeBurnMode::OnOff;
  } else {
    // For example, a grayscale picture with neither option burns gray, while the same picture with
    // --passes 2 burns on/off twice.
    s.mode = !passesGiven && IsGrayscalePicture(picture) ? GcodeBurnMode::Gray : GcodeBurnMode::OnOff;
  }
  if (s.mode == GcodeBurnMode::Gray && passesGiven) {
    throw UsageError("--passes is for on/off burning; a gray burn goes over every row once");
  }
  s.passes = static_cast<int>(args.integerOr("--passes", 1, 1, 255));
  s.feed = static_cast<int>(args.integerOr("--feed", 1000, 1, kMaxGcodeFeed));
  // The powers nest. --max-power goes up to --power, and --min-power up to --max-power. For
  // example, --power 800 makes --max-power default to 800 and allows --min-power from 0 to 800.
  s.fullPower = static_cast<int>(args.integerOr("--power", 1000, 1, kMaxGcodePower));
  s.highPower = static_cast<int>(args.integerOr("--max-power", s.fullPower, 1, s.fullPower));
  s.lowPower = static_cast<int>(args.integerOr("--min-power", 0, 0, s.highPower));
  s.accelMmS2 = DecimalOr(args, "--accel", 500, 0.001, 1e6);
  // When --overscan is absent the value is -1, which no user can give, since the accepted range
  // starts at 0.
  s.overscanMm = DecimalOr(args, "--overscan", -1, 0, kMaxGcodeOverscanMm);
  s.oneWay = args.flag("--one-way");
  if (const auto origin = args.option("--origin")) {
    // The value is split at the first comma, and each part uses a point for decimals (commaIsPoint
    // false). For example, "10.5,-3" gives Y 10.5 and X -3, while "10,5,3" fails on the X part
    // "5,3".
    const std::size_t comma = origin->find(',');
    if (comma == std::string::npos) throw UsageError("--origin must be Y,X in mm (a point for decimals), not '" + *origin + "'");
    s.originYmm = Decimal(origin->substr(0, comma), "the Y of --origin", -kMaxGcodeOriginMm, kMaxGcodeOriginMm, false);
    s.originXmm = Decimal(origin->substr(comma + 1), "the X of --origin", -kMaxGcodeOriginMm, kMaxGcodeOriginMm, false);
  }
  if (const std::optional<GcodeProblem> problem = CheckGcodeSettings(s)) {
    // The one left for here: the default overscan of a very fast feed.
    throw UsageError(std::string(GcodeSettingsError(*problem).what()) +
                     (problem == GcodeProblem::Overscan ? " (give --overscan)" : ""));
  }
  return s;
}

GrblMachine GrblMachineOptions(const Args& args) {
  GrblMachine m;
  // Both axes take the same acceleration and the same rapid rate.
  m.accelX = m.accelY = DecimalOr(args, "--accel", 500, 0.001, 1e6);
  m.maxRateX = m.maxRateY = DecimalOr(args, "--rapid", 6000, 1, 1e6);
  m.junctionDeviation = DecimalOr(args, "--junction", 0.01, 0, 10);
  m.plannerBlocks = static_cast<int>(args.integerOr("--planner-blocks", 15, 1, 1000));
  return m;
}

// Names are checked in list order, so the first one given is the one named; why follows the name
// in the message.
void RefuseOptions(const Args& args, const std::vector<std::string>& names, const char* why) {
  for (const std::string& name : names) {
    if (args.option(name)) throw UsageError(name + " " + why);
  }
}

void RefuseGcodeOptions(const Args& args, const char* why) {
  RefuseOptions(args, kGcodeJobOptions, why);
  // --accel, in both lists, has been refused by then.
  RefuseOptions(args, kGrblMachineOptions, why);
}

// The refused list is the picture options minus kept. For example, kept {"--limit"} refuses all
// the others, --origin included.
void RefusePictureOptionsForGcodeJob(const Args& args, const std::vector<std::string>& kept) {
  static const std::vector<std::string> kPictureOptions = {
      "--step",      "--pixel",    "--passes", "--mode",    "--feed",   "--power",  "--min-power",
      "--max-power", "--overscan", "--accel",  "--one-way", "--origin", "--limit"};
  std::vector<std::string> refused;
  for (const std::string& name : kPictureOptions) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) refused.push_back(name);
  }
  RefuseOptions(args, refused, "is for pictures: a G-code job's header says how it was made");
}

void RefuseGcodePastLimit(const JobText& job, const Args& args, const std::string& what) {
  // The travel box is worked out only when --limit is given.
  if (args.option("--limit")) RefuseGcodePastLimit(GcodeTravelBox(job), args, what);
}

void RefuseGcodePastLimit(const GcodeBox& box, const Args& args, const std::string& what) {
  const auto text = args.option("--limit");
  if (!text) return;
  const std::size_t comma = text->find(',');
  if (comma == std::string::npos) throw UsageError("--limit must be Y,X in mm, not '" + *text + "'");
  const double limitY = Decimal(text->substr(0, comma), "the Y of --limit", 0, kMaxGcodeOriginMm, false);
  const double limitX = Decimal(text->substr(comma + 1), "the X of --limit", 0, kMaxGcodeOriginMm, false);
  // Box values are integer ticks of 10^-decimals mm. With decimals 3, a yMax of 250000 is 250 mm.
  const double tick = std::pow(10.0, -box.decimals);
  const double reachY = static_cast<double>(box.yMax) * tick, reachX = static_cast<double>(box.xMax) * tick;
  auto refuse = [&](const char* axis, double limit, std::int64_t reach) {
    char number[32];
    std::snprintf(number, sizeof number, "%g", limit);
    throw std::runtime_error("the job would pass the machine's " + std::string(axis) + " limit of " + number +
                             " mm: its head reaches " + axis + " " + TicksText(reach, box.decimals) +
                             " mm (the run-ups included); " + what);
  };
  // Only the maximum corner is compared. A limit of 0 leaves that axis open, and 1e-9 absorbs
  // rounding from the tick conversion. Y is checked before X, so a job past both is reported on Y.
  if (limitY > 0 && reachY > limitY + 1e-9) refuse("Y", limitY, box.yMax);
  if (limitX > 0 && reachX > limitX + 1e-9) refuse("X", limitX, box.xMax);
}

}  // namespace velmar::cli
