#pragma once

#include "imaging/Picture.h"

namespace velmar {

// How a picture is brought to a new size.
//  Lanczos3: a windowed sinc over three source pixels either side (widened
//            by the reduction factor when shrinking), for photos.
//  Nearest:  every pixel is a copy of one source pixel, for line art and for
//            pictures already dithered, which any smoothing would spoil.
// The results follow the usual fixed-point formulation of these filters
// (coefficients in 22-bit fixed point, rows first, then columns, each pass
// rounded to 8 bits), so they agree with other programs that use it to
// within one step per channel.
enum class ResampleFilter { Lanczos3, Nearest };

// Writes source brought to width x height into target (which may not be
// source). Returns false and leaves target alone when width or height is
// below 1 or source is empty.
bool Resample(const Picture& source, Picture& target, int width, int height,
              ResampleFilter filter = ResampleFilter::Lanczos3);

// The same in place.
bool Resample(Picture& picture, int width, int height, ResampleFilter filter = ResampleFilter::Lanczos3);

namespace detail {
// For the tests: when true, Resample takes its plain loops even where the
// processor has the AVX2 ones, so that both can be held to the same bytes.
void UsePlainResampleLoops(bool plain);
}  // namespace detail

}  // namespace velmar
