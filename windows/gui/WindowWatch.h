// Finding and answering the windows of a program from outside its interface thread: the message boxes
// it shows and its dialogs, by caption. Used where nobody sits at the screen: the screenshot command
// and the tests of the dialog program (in the same process or another one).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace torvane::windows {

// A top-level window of process `process` with class "#32770" (dialogs and message boxes) and caption
// `caption`, other than `except`, waited for up to `timeoutMs`; nullptr when none came.
HWND WaitForDialogWindow(DWORD process, const std::wstring& caption, int timeoutMs, HWND except = nullptr);

// Runs the calling thread's messages until `done` or `timeoutMs`; false when the time ran out.
bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs);

struct SeenMessageBox {
  std::wstring caption;
  std::wstring text;
  bool icon = false;  // shows an icon (the ordinary boxes ask for the exclamation)
  int buttons = 0;               // push buttons it offers
};

// Reads a message box (caption, text, icon, buttons) and presses its OK button.
SeenMessageBox AnswerMessageBox(HWND box);

// Answers every message box of process `process` whose caption is one of `captions` while it lives,
// and keeps what they said, in order.
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer(DWORD process, std::vector<std::wstring> captions);
  ~MessageBoxAnswerer();
  std::vector<SeenMessageBox> Seen() const;
  // Waits until at least `count` boxes were answered, up to `timeoutMs`.
  bool WaitFor(std::size_t count, int timeoutMs) const;

 private:
  void Run();
  DWORD process_;
  std::vector<std::wstring> captions_;
  mutable std::mutex mutex_;
  std::vector<SeenMessageBox> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace torvane::windows
