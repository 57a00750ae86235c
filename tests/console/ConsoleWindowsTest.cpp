// The command-line program's console on Windows: what a verb writes to "-"
// arrives byte for byte, and arguments arrive whatever their letters. The
// test runs itself again as the program, with its output into a pipe.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "console/Console.h"
#include "fileio/AtomicFile.h"

using namespace velmar;

namespace {

const char kChild[] = "VELMAR_TEST_CONSOLE_CHILD";
const std::string kJob = "IN;\r\nSP1;\r\nU0,0 \n\x1a end";

// Runs this program again with `arguments` after the test's filter; returns
// what it wrote to standard output.
std::string RunChild(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return "(no pipe)";
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=Console.* " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION child{};
  ::SetEnvironmentVariableA(kChild, "1");
  const BOOL started = ::CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  ::SetEnvironmentVariableA(kChild, nullptr);
  ::CloseHandle(writeEnd);
  std::string output;
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
    ::WaitForSingleObject(child.hProcess, 60000);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
  }
  ::CloseHandle(readEnd);
  return output;
}

// What the child wrote between its markers (the test framework writes its
// own lines around them).
std::string Between(const std::string& output) {
  const std::size_t begin = output.find("<<");
  const std::size_t end = output.rfind(">>");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return "(no markers) " + output;
  return output.substr(begin + 2, end - begin - 2);
}

}  // namespace

TEST(Console, StandardOutputTakesBytesAndArgumentsAreUtf8) {
  if (std::getenv(kChild)) {
    const std::vector<std::string> arguments = cli::PrepareConsole(__argc, __argv);
    WriteToDescriptor(cli::kStandardOutput, "standard output", [&arguments](FileSink& out) {
      out.write("<<");
      out.write(kJob);
      // The arguments after the program's name and the test's filter.
      for (std::size_t i = 2; i < arguments.size(); ++i) out.write("|" + arguments[i]);
      out.write(">>");
    });
    std::_Exit(0);
  }
  EXPECT_EQ(Between(RunChild(L"\x041f\x0440\x043e\x0431\x0430.bmp \"two words\"")),
            kJob + "|Проба.bmp|two words");
}
