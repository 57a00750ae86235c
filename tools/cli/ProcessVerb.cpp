/*
 * Runs the process verb. It reads its words by hand, in order, into a list of steps, each an entry
 * of Operations() with its parsed arguments, and into one OperationSettings that every step may
 * use. The output name is checked first, then operations whose size follows from their arguments
 * alone. Only then is the picture loaded, every step run on it in the order given, and the result
 * saved. ProcessUsage builds the help from the same list of operations.
 */
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Input.h"
#include "cli/Args.h"
#include "cli/Verbs.h"
#include "workspace/Operations.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

namespace {

// On the command line an operation is its name with "--" in front.
std::string Word(const Operation& op) { return "--" + std::string(op.name); }

// Empty parts are kept: "a,,b" gives three parts and "" gives one empty part, so the count check
// in ReadArguments sees them.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    // For the last part, npos as the length takes the rest of the text.
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return parts;
}

// Joins the choices with '|'; for example, choices a, b and c give "a|b|c".
std::string Choices(const Operation& op) {
  std::string text;
  for (const std::string_view c : op.choices) {
    if (!text.empty()) text += '|';
    text += c;
  }
  return text;
}

// Reads "40", "127:0", "0,255,255", "800x600", "50:30,5" or "atkinson" into
// the operation's arguments, each number in its range.
OperationArguments ReadArguments(const Operation& op, const std::string& text) {
  const std::string word = Word(op);
  const std::string shape(op.shape);
  OperationArguments values;
  // A choice is returned as its index in op.choices; for example, the second choice gives 1.0.
  if (op.kind == ArgumentKind::Choice) {
    for (std::size_t i = 0; i < op.choices.size(); ++i) {
      if (text == op.choices[i]) return {static_cast<double>(i)};
    }
    throw UsageError(word + " takes one of " + Choices(op) + ", not '" + text + "'");
  }
  const std::vector<std::string> parts = Split(text, op.separator);
  // The parts must match the ranges one to one, so an operation with three ranges and separator
  // ',' takes "0,255,255" but not "0,255".
  if (parts.size() != op.ranges.size()) throw UsageError(word + " takes " + shape + ", not '" + text + "'");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Decimals are checked for being positive and against the range's high end only; the low end
    // is not used for them.
    if (op.kind == ArgumentKind::Decimals) {
      const auto v = ReadPositiveDecimal(parts[i]);
      if (!v || *v > op.ranges[i].high) {
        throw UsageError(word + " " + shape + " must be positive numbers of mm, not '" + text + "'");
      }
      values.push_back(*v);
    } else {
      // Whole numbers are bounded by both ends of their range, the doubles cut to long.
      values.push_back(static_cast<double>(Args::parseInteger(parts[i], word + " " + shape,
                                                              static_cast<long>(op.ranges[i].low),
                                                              static_cast<long>(op.ranges[i].high))));
    }
  }
  return values;
}

// One operation as it stood on the command line: the list's entry, its argument as typed, and the
// numbers read from it.
struct Step {
  const Operation* operation;
  std::string text;  // the argument as given
  OperationArguments arguments;
};

// Settings for the operations that use them, each given once, anywhere.
const char* const kSettingsHelp =
    "\n      settings, for every operation that uses them, wherever they stand:"
    "\n        --filter lanczos|nearest           resampling of --resize and --size-mm (default lanczos)"
    "\n        --serpentine                       --dither diffusion runs odd rows right to left"
    "\n        --step MM                          one machine unit in mm (\"0.025\" or \"0,025\"), for --size-mm"
    "\n        --pixel P                          machine units per picture pixel, 1..100, for --size-mm";

}  // namespace

// The ranges of whole-number arguments, as the help shows them.
std::string Whole(double v) { return std::to_string(static_cast<long long>(v)); }

// The help lists every entry of the list of operations with its argument,
// the ranges and the choices it takes.
std::string ProcessUsage() {
  std::string text = "process PICTURE -o OUT OPERATION...\n      operations, run in the order given:";
  for (const Operation& op : Operations()) {
    std::string line = "\n        ";
    line += Word(op);
    if (!op.shape.empty()) {
      line += ' ';
      line += op.shape;
    }
    // Pads the name and argument to 36 columns so the descriptions line up; a longer head is left
    // as is, not cut.
    line.resize(std::max<std::size_t>(line.size(), 36), ' ');
    line += std::string(op.routine);
    if (op.kind == ArgumentKind::Choice) {
      // The choices are added only when the shape does not already spell them out.
      if (op.shape != Choices(op)) line += "; " + Choices(op);
    } else if (op.kind == ArgumentKind::Integers && !op.ranges.empty()) {
      const NumberRange& r = op.ranges.front();
      bool same = true;
      // A range is shown only when every argument shares it; otherwise the shape alone stands.
      for (const NumberRange& other : op.ranges) same = same && other.low == r.low && other.high == r.high;
      if (same) line += "; " + Whole(r.low) + ".." + Whole(r.high);
    }
    text += line;
  }
  text +=
      "\n      --size-mm W:H in mm (pixels = round(mm / (pixel * step))); --resize WxH and --crop X,Y,W,H in pixels;"
      "\n      --rotate clockwise; --mirror h left-right, v top-bottom; a picture made larger than " +
      std::to_string(kMaxPicturePixels) + " pixels\n      or " + std::to_string(kMaxPictureSide) +
      " a side is refused before any work";
  text += kSettingsHelp;
  return text;
}

// Returns 0 after the help, or after printing the name written and the final size. Every bad word
// throws a usage error before the picture is read.
int ProcessVerb(const std::vector<std::string>& words) {
  // The words are read in order: an option parser would sort the operations
  // and take "-25" for an option.
  std::string input;
  std::string output;
  bool haveOutput = false;
  std::vector<Step> steps;
  OperationSettings settings;
  std::vector<std::string> settingsGiven;
  // Each setting may be given once; "--pixel 2 --pixel 3" is a usage error.
  const auto once = [&](const std::string& w) {
    if (std::find(settingsGiven.begin(), settingsGiven.end(), w) != settingsGiven.end()) {
      throw UsageError(w + " given twice");
    }
    settingsGiven.push_back(w);
  };
  // Returns the word after i and advances i past it, so the loop does not read that word again; a
  // missing word is a usage error.
  const auto value = [&](std::size_t& i, const std::string& w, const char* what) -> std::string {
    if (i + 1 >= words.size()) throw UsageError(w + " needs " + what);
    return words[++i];
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--help" || w == "-h") {
      std::printf("usage: velmar-cli %s\n", ProcessUsage().c_str());
      return 0;
    }
    if (w == "-o" || w == "--output") {
      if (i + 1 >= words.size()) throw UsageError(w + " needs a file name");
      if (haveOutput) throw UsageError("only one output file");
      output = words[++i];
      haveOutput = true;
      continue;
    }
    if (w == "--filter") {
      once(w);
      const std::string name = value(i, w, "lanczos or nearest");
      if (name != "lanczos" && name != "nearest") throw UsageError("--filter takes lanczos or nearest, not '" + name + "'");
      settings.filter = name == "nearest" ? ResampleFilter::Nearest : ResampleFilter::Lanczos3;
      continue;
    }
    if (w == "--serpentine") {
      once(w);
      settings.serpentine = true;
      continue;
    }
    if (w == "--step") {
      once(w);
      const std::string text = value(i, w, "MM");
      const auto step = ReadPositiveDecimal(text);
      if (!step) throw UsageError("--step must be a positive number of mm, not '" + text + "'");
      settings.stepMm = *step;
      continue;
    }
    if (w == "--pixel") {
      once(w);
      settings.pixel = static_cast<int>(Args::parseInteger(value(i, w, "P"), "--pixel", 1, 100));
      continue;
    }
    // The argument of an operation is the next word whatever it looks like, so a value such as
    // "-25" is read as an argument, not refused as an option.
    if (w.rfind("--", 0) == 0) {
      const Operation* op = FindOperation(std::string_view(w).substr(2));
      if (op == nullptr) throw UsageError("unknown operation " + w);
      Step step{op, {}, {}};
      if (op->kind != ArgumentKind::None) {
        step.text = value(i, w, std::string(op->shape).c_str());
        step.arguments = ReadArguments(*op, step.text);
      }
      steps.push_back(std::move(step));
      continue;
    }
    // A lone "-" is not taken as an option and falls through to become the picture's name.
    if (w.size() > 1 && w[0] == '-') throw UsageError("unknown option " + w);
    if (!input.empty()) throw UsageError("unexpected word '" + w + "' (only one picture)");
    input = w;
  }
  if (input.empty()) throw UsageError("missing PICTURE");
  // -o followed by an empty name also counts as missing.
  if (!haveOutput || output.empty()) throw UsageError("missing -o OUT");
  const std::string outputName = PictureOutputName(input, output);

  // The settings may stand anywhere among the words, so this check can run only after every word
  // has been read.
  for (const Step& step : steps) {
    if (step.operation->name == "size-mm" && (settings.stepMm <= 0 || settings.pixel <= 0)) {
      throw UsageError("--size-mm needs --step and --pixel");
    }
  }
  // A size that follows from the arguments alone is checked before the
  // picture is loaded: nothing is read, nothing is allocated for it.
  for (const Step& step : steps) {
    // Only operations whose size the arguments alone decide are checked here, with a 0 by 0
    // picture; a refusal reports the size resultSize gives for those arguments.
    if (!step.operation->sizeFromArguments) continue;
    const OperationResult result = CheckOperation(*step.operation, 0, 0, step.arguments, settings);
    if (result != OperationResult::Done) {
      throw OperationFailed(*step.operation, result, 0, 0,
                            step.operation->resultSize(0, 0, step.arguments, settings));
    }
  }

  Picture picture = LoadInput(input);
  // Each step is handed the picture left by the one before, in the order the operations were
  // given.
  for (const Step& step : steps) RunOrThrow(*step.operation, picture, step.arguments, settings);
  // Saved as the window saves: JPEG for a .jpg or .jpeg name, PNG for .png,
  // BMP otherwise.
  const std::string written = SavePictureFile(picture, outputName);
  // The size printed is the picture's after every operation has run.
  std::printf("%s: %d x %d\n", written.c_str(), picture.width(), picture.height());
  return 0;
}

}  // namespace velmar::cli
