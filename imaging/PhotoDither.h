#pragma once

#include "imaging/Picture.h"

namespace velmar {

// Dithers for photos, beside the classic ones of Dither.h. They work as
// DitherFloydSteinberg does: the gray of a pixel is (76 R + 151 G + 29 B)
// shr 8, a pixel becomes white (255) when its gray with the error it has
// collected is at least 128 and black (0) otherwise, and every share of its
// error, error * weight / divisor, is truncated toward zero on its own.
// Shares that would fall outside the picture are dropped. Rows run top to
// bottom, each left to right; with serpentine the odd rows (the second, the
// fourth, ...) run right to left with the kernel mirrored.

// The published kernels; the shares go to the pixels after the current one
// in its row and to the two rows below, centred under it.
//   Atkinson            1/8: +1 1, +2 1; below -1 1, 0 1, +1 1; two below 0 1
//                       (only 6/8 of the error is passed on)
//   JarvisJudiceNinke   1/48: +1 7, +2 5; below 3 5 7 5 3; two below 1 3 5 3 1
//   Stucki              1/42: +1 8, +2 4; below 2 4 8 4 2; two below 1 2 4 2 1
//   Burkes              1/32: +1 8, +2 4; below 2 4 8 4 2
//   Sierra              1/32: +1 5, +2 3; below 2 4 5 4 2; two below 0 2 3 2 0
//   SierraTwoRow        1/16: +1 4, +2 3; below 1 2 3 2 1
//   SierraLite          1/4:  +1 2; below -1 1, 0 1
enum class DiffusionKernel { Atkinson, JarvisJudiceNinke, Stucki, Burkes, Sierra, SierraTwoRow, SierraLite };

void DitherDiffusion(Picture& picture, DiffusionKernel kernel, bool serpentine = false);

// The classic 8 x 8 ordered-dither index b (0..63); pixel (x, y) uses row
// y mod 8, column x mod 8, and becomes white where its gray reaches
// 4 b + 3 (as Matrix4x4 holds 16 b + 15 for the 4 x 4 index).
inline constexpr int Bayer8x8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

void DitherBayer8x8(Picture& picture);

}  // namespace velmar
