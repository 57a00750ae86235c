#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <string>
#include <thread>

#include <windows.h>

#include "cli/ConsoleInput.h"

namespace velmar::cli {

// A console read blocks, so it runs on a thread of its own and posts each
// line to the event loop's thread. The thread is left to the end of the
// process (a blocked console read cannot be taken back portably).
struct ConsoleInput::Impl {
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  bool active = false;
};

ConsoleInput::ConsoleInput(std::function<void(const std::string& line)> onLine) : impl_(std::make_unique<Impl>()) {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (in == INVALID_HANDLE_VALUE || in == nullptr || !::GetConsoleMode(in, &mode)) return;
  // The application outlives this object; a line that comes after it is gone
  // finds `alive` false.
  QObject* receiver = QCoreApplication::instance();
  if (!receiver) return;
  impl_->active = true;
  std::thread([in, receiver, alive = impl_->alive, onLine = std::move(onLine)] {
    wchar_t text[256];
    DWORD read = 0;
    std::string line;
    while (::ReadConsoleW(in, text, 256, &read, nullptr) && read > 0) {
      if (!*alive) return;
      for (DWORD i = 0; i < read; ++i) {
        if (text[i] == L'\r') continue;
        if (text[i] != L'\n') {
          if (text[i] < 128) line.push_back(static_cast<char>(text[i]));
          continue;
        }
        QMetaObject::invokeMethod(
            receiver, [alive, onLine, line] {
              if (*alive) onLine(line);
            },
            Qt::QueuedConnection);
        line.clear();
      }
    }
  }).detach();
}

ConsoleInput::~ConsoleInput() { *impl_->alive = false; }

bool ConsoleInput::active() const { return impl_->active; }

}  // namespace velmar::cli
