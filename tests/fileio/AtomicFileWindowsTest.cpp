// The atomic writer where it rests on Windows: devices, and a program that
// is killed in the middle of a save.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "fileio/AtomicFile.h"
#include "fileio/InputFile.h"
#include "tests/fileio/AtomicFileKit.h"

using namespace velmar;
using namespace velmar::testing;

TEST_P(AtomicFile, ADeviceIsWrittenInPlace) {
  WriteFileAtomically("NUL", [](FileSink& out) { WriteMegabyte(out); });
  EXPECT_TRUE(listing().empty());
}

namespace {
const char kDyingSave[] = "VELMAR_TEST_DYING_SAVE";
}

// A program that dies in the middle of a save leaves the old file and
// nothing else: the new bytes sit in a file that the system deletes when
// the program's handle to it goes. The test runs itself again as the
// program that dies.
TEST(AtomicFileInterrupted, DyingMidWriteLeavesTheOldFileAlone) {
  if (const char* name = std::getenv(kDyingSave)) {
    WriteFileAtomically(name, [](FileSink& out) {
      WriteMegabyte(out);
      out.flush();
      ::TerminateProcess(::GetCurrentProcess(), 9);
    });
    std::_Exit(0);
  }
  TempFolder folder;
  const std::string name = folder.path("kept.txt");
  Put(name, "the old content");

  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" --gtest_filter=AtomicFileInterrupted.DyingMidWriteLeavesTheOldFileAlone";
  ASSERT_TRUE(::SetEnvironmentVariableA(kDyingSave, name.c_str()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started =
      ::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
  ::SetEnvironmentVariableA(kDyingSave, nullptr);
  ASSERT_TRUE(started);
  ASSERT_EQ(::WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  EXPECT_EQ(code, 9u);
  EXPECT_EQ(ReadAll(name), "the old content");
  EXPECT_EQ(folder.listing(), std::vector<std::string>{"kept.txt"});
}

// A named pipe and a device are opened without waiting and seen for what
// they are.
TEST(InputFileWindows, PipesAndDevicesAreOpenedWithoutWaiting) {
  const std::string pipeName = "\\\\.\\pipe\\velmar-test-" + std::to_string(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                         4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const std::pair<std::string, FileKind> cases[] = {{pipeName, FileKind::Pipe}, {"NUL", FileKind::Device}};
  for (const auto& [name, expected] : cases) {
    InputFile file;
    ASSERT_EQ(file.open(name), 0) << name;
    FileKind kind{};
    std::uint64_t size = 0;
    ASSERT_EQ(file.describe(kind, size), 0);
    EXPECT_EQ(kind, expected) << name;
  }
  ::CloseHandle(pipe);
}
