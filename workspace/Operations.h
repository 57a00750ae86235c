#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "imaging/Picture.h"
#include "imaging/Resample.h"

namespace velmar {

// The one list of picture operations: each with its name, the shape of its
// argument and the routine it runs. `velmar-cli process` offers every one
// as "--" + name; the adjustment panels run theirs through it by name.
//
// Adding an operation is one entry in Operations.cpp: the command line
// reads, checks and lists it from the entry, and a sheet can run it with
// RunOperation(name, picture, arguments).

// What an operation's argument holds.
enum class ArgumentKind {
  None,      // no argument ("gray")
  Integers,  // whole numbers parted by `separator` ("0,255,255", "127:0", "800x600")
  Decimals,  // positive decimal numbers, "." or "," as the decimal point, parted by `separator` ("50:30,5")
  Choice,    // one word of `choices` ("atkinson"); the argument's value is its index
};

struct NumberRange {
  double low;
  double high;
};

// The settings that some operations read besides their argument.
struct OperationSettings {
  ResampleFilter filter = ResampleFilter::Lanczos3;  // resize, size-mm
  bool serpentine = false;                           // dither: odd rows right to left
  double stepMm = 0;                                 // size-mm: one machine unit in mm (0: not set)
  int pixel = 0;                                     // size-mm: machine units per picture pixel (0: not set)
};

// What a run of an operation came to.
enum class OperationResult {
  Done,
  DoesNotFit,         // crop: the rectangle is not inside the picture
  NeedsMachineStep,   // size-mm: the step or the pixel size is not set
  SizeOutOfRange,     // resize, size-mm: a side below 1 pixel or the picture beyond the loader's limits
  BadArguments,       // numbers or choice missing or outside their ranges (a caller's slip)
};

// The argument as read: the numbers of Integers and Decimals, or the
// choice's index as the one number.
using OperationArguments = std::vector<double>;

struct Operation {
  std::string_view name;     // "brightness"; the command line's word is "--brightness"
  std::string_view routine;  // the routine it runs, for the help text ("AdjustBrightness")
  std::string_view shape;    // the argument as the help shows it ("AMOUNT", "R,G,B", "WxH"); empty for None
  ArgumentKind kind = ArgumentKind::None;
  char separator = ',';
  std::vector<NumberRange> ranges;          // one per number (Integers, Decimals)
  std::vector<std::string_view> choices;    // Choice
  OperationResult (*run)(Picture& picture, const OperationArguments& arguments, const OperationSettings& settings) =
      nullptr;
};

// Every operation, in the order the help lists them: the classic routines
// first, as they always were, then the new ones.
const std::vector<Operation>& Operations();

// The operation of that name, or nullptr.
const Operation* FindOperation(std::string_view name);

// Runs the operation after checking the arguments against its shape
// (BadArguments when they do not fit; the picture is then unchanged, as it
// is for every result but Done).
OperationResult RunOperation(const Operation& operation, Picture& picture, const OperationArguments& arguments,
                             const OperationSettings& settings = {});
// The same by name; BadArguments for an unknown name.
OperationResult RunOperation(std::string_view name, Picture& picture, const OperationArguments& arguments = {},
                             const OperationSettings& settings = {});

// Reads a positive decimal number: digits with at most one "." or "," as
// the decimal point ("0,025" and "0.025" are the same). Anything else (a
// sign, an exponent, spaces, a second point, zero) gives nothing.
std::optional<double> ReadPositiveDecimal(std::string_view text);

// The pixels that a length in mm takes at a machine step (mm per machine
// unit) and pixel size (machine units per pixel): mm / (pixel * step),
// rounded to the nearest whole pixel. Nothing when step or pixel is not
// positive or the result is below 1 or beyond the largest picture side.
std::optional<int> PixelsForMillimetres(double mm, double stepMm, int pixel);

}  // namespace velmar
