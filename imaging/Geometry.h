#pragma once

#include "imaging/Picture.h"

namespace velmar {

// Turns, mirrors, the negative and the crop: exact moves of whole pixels
// (the negative aside), whatever the picture holds.

// A quarter turn clockwise: the top row becomes the right column; the
// picture's width and height change places. target may not be source.
void RotateClockwise(const Picture& source, Picture& target);
// A quarter turn counter-clockwise: the top row becomes the left column.
void RotateCounterClockwise(const Picture& source, Picture& target);
// In place (through a second picture of the same size).
void RotateClockwise(Picture& picture);
void RotateCounterClockwise(Picture& picture);

// A half turn, in place.
void Rotate180(Picture& picture);

// Left and right change places (every row reversed), in place.
void MirrorLeftRight(Picture& picture);
// Top and bottom change places (the order of the rows reversed), in place.
void MirrorTopBottom(Picture& picture);

// Every channel v becomes 255 - v.
void MakeNegative(Picture& picture);

// Whether the rectangle of width x height pixels at (x, y) lies inside the
// picture and holds at least one pixel.
bool CropFits(const Picture& picture, int x, int y, int width, int height);

// Keeps only that rectangle. Returns false and leaves the picture as it was
// when CropFits says no.
bool Crop(Picture& picture, int x, int y, int width, int height);

namespace detail {
// For the tests: when true, the quarter turns take their plain loops even
// where the processor has the AVX2 ones, so that both can be held to the
// same pixels.
void UsePlainTurnLoops(bool plain);
}  // namespace detail

}  // namespace velmar
