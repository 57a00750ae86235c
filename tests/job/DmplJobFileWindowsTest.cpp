#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <windows.h>

#include "job/DmplJobFile.h"

using namespace velmar;

// A pipe or a device would block a plain read, or never end; they are
// refused at once.
TEST(DmplJobFileWindows, PipesAndDevicesAreRefusedAtOnce) {
  const std::string pipeName = "\\\\.\\pipe\\velmar-job-" + std::to_string(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                         PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  for (const std::string& name : {pipeName, std::string("NUL")}) {
    try {
      ReadJobFileBytes(name);
      ADD_FAILURE() << name << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), name + " is not a regular file");
    }
  }
  ::CloseHandle(pipe);
}
