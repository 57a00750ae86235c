// The atomic writer and the reader where they rest on Windows: devices and
// the names Windows keeps for them, a program that is killed in the middle of
// a save, a file another program holds open, a read-only file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "fileio/AtomicFile.h"
#include "fileio/FileError.h"
#include "fileio/InputFile.h"
#include "fileio/WindowsNames.h"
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

// The names Windows keeps for its devices in every folder, whatever their
// case or extension, and names that only look like them.
TEST(WindowsNames, DeviceNamesAreKnownByTheirLastPart) {
  const std::pair<std::wstring, bool> cases[] = {
      {L"NUL", true},           {L"nul.bmp", true},        {L"C:\\pictures\\COM1.jpg", true},
      {L"some/folder/com9", true}, {L"LPT1", true},        {L"CON", true},
      {L"CONOUT$", true},       {L"aux.txt", true},        {L"prn .bmp", true},
      {L"COM\u00B9", true},     {L"\\\\.\\COM4", true},    {L"COM10", false},
      {L"COM0", false},         {L"NULL", false},          {L"console.bmp", false},
      {L"COMX", false},         {L"COM1 copy.bmp", false}, {L"C:\\nul\\picture.bmp", false},
  };
  for (const auto& [name, device] : cases) EXPECT_EQ(windows::IsDeviceName(name), device) << windows::Utf8Text(name);
}

// A device name is a device wherever it stands, and is seen as one from the
// name alone: asking never opens a serial line (and a port that is not there
// is a device all the same, not a missing file).
TEST(InputFileWindows, DeviceNamesAreDevicesWithoutBeingOpened) {
  TempFolder folder;
  for (const std::string& name : {std::string("COM7.bmp"), folder.path("nul.jpg"), std::string("CON")}) {
    InputFile file;
    ASSERT_EQ(file.open(name), 0) << name;
    FileKind kind{};
    std::uint64_t size = 1;
    ASSERT_EQ(file.describe(kind, size), 0);
    EXPECT_EQ(kind, FileKind::Device) << name;
  }
}

namespace {
// Another program's hold on a file: opened with no sharing at all.
struct HeldOpen {
  explicit HeldOpen(const std::string& name)
      : handle(::CreateFileW(windows::WideName(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  HANDLE handle;
};

std::string SaveError(const std::string& name) {
  try {
    WriteFileAtomically(name, [](FileSink& out) { out.write("the new content", 15); });
  } catch (const FileError& e) {
    return e.what();
  }
  return "";
}
}  // namespace

// A file that another program holds open can be neither read nor replaced,
// and the messages say why; the file stays as it was and no temporary file
// is left beside it.
TEST(AtomicFileWindows, AFileHeldOpenByAnotherProgramIsNamedAsSuch) {
  TempFolder folder;
  const std::string name = folder.path("held.bmp");
  Put(name, "the old content");
  {
    HeldOpen other(name);
    ASSERT_NE(other.handle, INVALID_HANDLE_VALUE);
    InputFile file;
    EXPECT_EQ(file.open(name), EBUSY);
    EXPECT_EQ(SaveError(name), "Cannot write file \"" + name + "\". The file is open in another program");
  }
  EXPECT_EQ(ReadAll(name), "the old content");
  EXPECT_EQ(folder.listing(), std::vector<std::string>{"held.bmp"});
  EXPECT_EQ(SaveError(name), "");
  EXPECT_EQ(ReadAll(name), "the new content");
}

// Windows keeps a read-only file from being replaced: the save says so and
// leaves it alone.
TEST(AtomicFileWindows, AReadOnlyFileIsNotReplaced) {
  TempFolder folder;
  const std::string name = folder.path("kept.jpg");
  Put(name, "the old content");
  ASSERT_TRUE(::SetFileAttributesW(windows::WideName(name).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(SaveError(name), "Cannot write file \"" + name + "\". The file is read-only");
  EXPECT_EQ(ReadAll(name), "the old content");
  EXPECT_EQ(folder.listing(), std::vector<std::string>{"kept.jpg"});
  ::SetFileAttributesW(windows::WideName(name).c_str(), FILE_ATTRIBUTE_NORMAL);
}
