#pragma once

#include "imaging/Picture.h"

namespace velmar {

class FileSink;

// Writes the picture as a baseline JPEG of quality 100 (libjpeg's defaults
// otherwise). A failing write throws the sink's FileError; a failure of
// libjpeg throws FileError (EncoderFailed) with its words and number.
void WriteJpeg(const Picture& picture, FileSink& out);

}  // namespace velmar
