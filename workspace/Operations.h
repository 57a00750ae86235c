#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "imaging/Picture.h"
#include "imaging/Resample.h"
#include "workspace/EngravingSize.h"

namespace velmar {

// The one list of picture operations and the one way to run them: each
// entry has its name, the shape of its argument with the ranges and choices
// it takes, the size of the picture it makes, and the routine it runs.
// `velmar-cli process` offers every one as "--" + name and lists it from
// the entry; the window's sheets take their ranges and choices from the
// entries and run their routines through them, and so does its Edit menu.
// Whoever runs an operation gets its result, and a failure is shown, never
// dropped.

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
  MachinePitch pitch() const { return {.pixel = pixel, .stepMm = stepMm}; }
};

// What a run of an operation came to.
enum class OperationResult {
  Done,
  DoesNotFit,         // crop: the rectangle is not inside the picture
  NeedsMachineStep,   // size-mm: the step or the pixel size is not set
  SizeOutOfRange,     // resize, size-mm: a side below 1 pixel or the picture beyond PictureSizeFits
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
  // The size of the picture it makes from a width x height picture; nothing
  // for an operation that keeps the size. Checked against the picture limit
  // before any work.
  std::optional<PixelCount> (*resultSize)(int width, int height, const OperationArguments& arguments,
                                          const OperationSettings& settings) = nullptr;
  // True when that size follows from the arguments and settings alone
  // (resize, size-mm): the command line checks it before it loads a picture.
  bool sizeFromArguments = false;
  // True when it reads the machine's step and pixel size (size-mm): without
  // them it does not run (NeedsMachineStep).
  bool needsPitch = false;

  // The index of a choice, or nothing.
  std::optional<int> choiceIndex(std::string_view word) const;
};

// Every operation, in the order the help lists them: the adjustment panels'
// routines in the order of their sheets, then turns, mirrors, crops,
// resizing and the photo dithers.
const std::vector<Operation>& Operations();

// The operation of that name, or nullptr.
const Operation* FindOperation(std::string_view name);
// The same for a name the caller was written with: an unknown one is a
// slip in the program (std::logic_error).
const Operation& OperationNamed(std::string_view name);

// Checks the arguments against the operation's shape, then the size of the
// picture it would make against the picture limit, before any work.
// BadArguments, NeedsMachineStep or SizeOutOfRange then; nothing is touched.
OperationResult CheckOperation(const Operation& operation, int width, int height, const OperationArguments& arguments,
                               const OperationSettings& settings = {});

// Checks (CheckOperation) and runs the operation. The picture is unchanged
// for every result but Done.
OperationResult RunOperation(const Operation& operation, Picture& picture, const OperationArguments& arguments,
                             const OperationSettings& settings = {});
// The same by name; BadArguments for an unknown name.
OperationResult RunOperation(std::string_view name, Picture& picture, const OperationArguments& arguments = {},
                             const OperationSettings& settings = {});

// An operation that did not run, with what it would have made: the window
// and the command line put it into words. what() is English.
class OperationFailed : public std::runtime_error {
 public:
  OperationFailed(const Operation& operation, OperationResult result, int width, int height,
                  std::optional<PixelCount> wanted);
  const Operation& operation() const { return *operation_; }
  OperationResult result() const { return result_; }
  int width() const { return width_; }    // the picture it was to work on
  int height() const { return height_; }
  const std::optional<PixelCount>& wanted() const { return wanted_; }  // the size it would have made

 private:
  const Operation* operation_;
  OperationResult result_;
  int width_;
  int height_;
  std::optional<PixelCount> wanted_;
};

// Runs the operation and throws OperationFailed for any result but Done.
void RunOrThrow(const Operation& operation, Picture& picture, const OperationArguments& arguments = {},
                const OperationSettings& settings = {});

}  // namespace velmar
