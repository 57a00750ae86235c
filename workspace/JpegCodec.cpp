/*
 * Provides libjpeg's error exit, which keeps the failure's code and text in Errors and jumps back,
 * and the failure text that joins words with the number.
 */
#include "workspace/JpegCodec.h"

#include <string>

#include "workspace/PictureReaders.h"

namespace velmar::jpeg {

void OnError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<Errors*>(cinfo->err);
  errors->code = errors->pub.msg_code;
  (*errors->pub.format_message)(cinfo, errors->text);
  std::longjmp(errors->jump, 1);
}

std::string FailureText(const std::string& words, std::int64_t code) {
  const std::string number = "JPEG error #" + std::to_string(code);
  // With no words only the number is given, e.g. "JPEG error #12"; otherwise "words (JPEG error
  // #12)".
  return words.empty() ? number : words + " (" + number + ")";
}

}  // namespace velmar::jpeg
