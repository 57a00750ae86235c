// Linked with the picture-file tests into a second program that reads every
// BMP through Qt's reader instead of the direct path: the same tests must
// pass unchanged on both paths.
#include <gtest/gtest.h>

#include "workspace/BmpFile.h"

namespace {
class ThroughQtReader : public ::testing::Environment {
 public:
  void SetUp() override { velmar::detail::gBmpThroughQt = true; }
};
::testing::Environment* const kThroughQtReader = ::testing::AddGlobalTestEnvironment(new ThroughQtReader);
}  // namespace
