#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <sys/stat.h>

#include "job/DmplJobFile.h"
#include "tests/TempFolder.h"

using namespace velmar;

// A FIFO would block a plain read forever; it is refused at once.
TEST(DmplJobFilePosix, AFifoIsRefusedAtOnce) {
  velmar::testing::TempFolder folder;
  const std::string fifo = folder.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    ReadJobFileBytes(fifo);
    ADD_FAILURE() << "a FIFO was read";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), fifo + " is not a regular file");
  }
  EXPECT_THROW(FileLooksLikeJob(fifo), std::runtime_error);
}
