#pragma once

// What the JPEG reader and writer share: libjpeg's error manager that keeps
// the library's words and number and jumps back instead of exiting.

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace velmar::jpeg {

// The corrupt-data warnings kept for the caller, each number once.
constexpr int kMaxDamage = 4;

struct Errors {
  jpeg_error_mgr pub;  // first, so that cinfo->err points at the whole
  std::jmp_buf jump;
  int code;
  bool tooManyScans;
  char text[JMSG_LENGTH_MAX];  // libjpeg's own words for the failure
  int damageCount;
  int damageCode[kMaxDamage];
  char damageText[kMaxDamage][JMSG_LENGTH_MAX];
};

// Keeps the failure's words and number and jumps back to the setjmp in Errors.
void OnError(j_common_ptr cinfo);

// FailureText, which puts a failure into words, is declared in
// PictureReaders.h: the loader uses it too, without libjpeg's headers.

}  // namespace velmar::jpeg
