/*
 * Gives the C library's own message text for an errno value.
 */
#include <cstring>

#include "fileio/FileError.h"

namespace velmar {

std::string SystemErrorText(int error) { return std::strerror(error); }

}  // namespace velmar
