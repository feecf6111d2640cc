/*
 * Lets a test drive another process's dialogs from outside: it finds visible windows of the system
 * dialog class ("#32770") that belong to a process and carry a given caption. WaitForDialogWindow
 * polls for such a window, and PumpMessagesUntil keeps the calling thread's messages moving while
 * a condition is awaited. MessageBoxAnswerer runs a background thread that answers each matching
 * box through AnswerMessageBox, records what the box showed under mutex_, and waits for the box to
 * disappear before looking again. Seen and WaitFor read those records from other threads.
 */
#include "windows/gui/WindowWatch.h"

#include <chrono>

namespace torvane::windows {
namespace {

// Carries the search criteria and the result through EnumWindows' LPARAM; found stays null if
// nothing matches.
struct Search {
  DWORD process;
  const std::vector<std::wstring>* captions;
  HWND except = nullptr;
  HWND found = nullptr;
};

// The window's own text, read without sending it a message: the window's thread may be the one waiting
// for us.
std::wstring Text(HWND hwnd) {
  wchar_t text[1024] = {};
  InternalGetWindowText(hwnd, text, static_cast<int>(std::size(text)));
  return text;
}

// Returning TRUE moves on to the next top-level window, and FALSE stops the enumeration at the
// first match.
BOOL CALLBACK Visit(HWND hwnd, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  if (process != search->process || hwnd == search->except || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t className[64] = {};
  GetClassNameW(hwnd, className, static_cast<int>(std::size(className)));
  // The system gives dialogs and message boxes this class name, so other top-level windows of the
  // process are skipped.
  if (std::wstring(className) != L"#32770") return TRUE;
  const std::wstring caption = Text(hwnd);
  for (const std::wstring& wanted : *search->captions) {
    if (caption == wanted) {
      search->found = hwnd;
      return FALSE;
    }
  }
  return TRUE;
}

HWND Find(DWORD process, const std::vector<std::wstring>& captions, HWND except = nullptr) {
  Search search{process, &captions, except};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

HWND WaitForDialogWindow(DWORD process, const std::wstring& caption, int timeoutMs, HWND except) {
  const std::vector<std::wstring> captions{caption};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Looks at least once even with a zero timeout, then polls every 20 ms until the time is up,
  // returning null.
  do {
    if (HWND found = Find(process, captions, except)) return found;
    Sleep(20);
  } while (std::chrono::steady_clock::now() < end);
  return nullptr;
}

// Returns true as soon as done() holds; because done() is checked before the clock, a condition
// already met succeeds even with a zero timeout.
bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    MSG message;
    // Drains this thread's queue so that windows owned by this thread keep running while it waits.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  }
  return true;
}

// Records the caption, the number of buttons, whether a visible icon static holds an icon, and the
// text of the first other static, then clicks OK.
SeenMessageBox AnswerMessageBox(HWND box) {
  SeenMessageBox seen;
  seen.caption = Text(box);
  HWND ok = nullptr;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t className[64] = {};
    GetClassNameW(child, className, static_cast<int>(std::size(className)));
    const std::wstring kind(className);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (kind == L"Button" || kind == L"button") {
      ++seen.buttons;
      if (GetDlgCtrlID(child) == IDOK) ok = child;
    } else if ((kind == L"Static" || kind == L"static") && (style & SS_TYPEMASK) == SS_ICON) {
      seen.icon = (style & WS_VISIBLE) != 0 && SendMessageW(child, STM_GETICON, 0, 0) != 0;
    } else if ((kind == L"Static" || kind == L"static") && seen.text.empty()) {
      seen.text = Text(child);
    }
  }
  // Posted rather than sent, so the caller does not wait on the box's thread; if the box has no
  // IDOK button, the message still carries IDOK, with a null control handle.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  return seen;
}

MessageBoxAnswerer::MessageBoxAnswerer(DWORD process, std::vector<std::wstring> captions)
    : process_(process), captions_(std::move(captions)), thread_([this] { Run(); }) {}

// The thread checks stop_ at least every 20 ms outside a wait for a box to close, so join returns
// soon after.
MessageBoxAnswerer::~MessageBoxAnswerer() {
  stop_ = true;
  thread_.join();
}

// After answering a box, waits up to 250 × 20 ms = 5 s for it to close or hide before searching
// again.
void MessageBoxAnswerer::Run() {
  while (!stop_) {
    HWND box = Find(process_, captions_);
    if (box != nullptr) {
      SeenMessageBox seen = AnswerMessageBox(box);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(std::move(seen));
      }
      // Until it has gone, so that it is not answered twice.
      for (int wait = 0; wait < 250 && IsWindow(box) && IsWindowVisible(box); ++wait) Sleep(20);
    }
    Sleep(20);
  }
}

std::vector<SeenMessageBox> MessageBoxAnswerer::Seen() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

// Polls every 20 ms under the lock until count boxes have been recorded, returning false once the
// timeout has passed.
bool MessageBoxAnswerer::WaitFor(std::size_t count, int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (seen_.size() >= count) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep(20);
  }
}

}  // namespace torvane::windows
