// A dialog host without a toolkit, for the dialog's logic: a window that keeps each control's state as
// its template made it and as the dialog changed it, and a host whose interface thread is the thread
// that made it. Calls posted from workers wait in a queue until the test runs them (RunPosted,
// RunUntil), as a platform's message queue waits for its loop. Message boxes are recorded, and a box
// runs the queue while it is open, as a modal box runs its own loop. Every window call and every box
// is checked to come from the interface thread. Only the standard library: the same tests run under
// every sanitizer and on every platform.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Dialog.h"
#include "app/DialogHost.h"
#include "app/DialogServices.h"
#include "tests/app/FakeCamera.h"
#include "resources/DialogTemplates.h"

namespace torvane::app::testing {

// One window call as the window received it, for tests of order.
struct WindowCall {
  enum class Kind { Show, Enable, Text, Range, Position } kind;
  int id;
  int a = 0;  // show/enable flag, minimum or position
  int b = 0;  // maximum
  std::u16string text{};
  friend bool operator==(const WindowCall&, const WindowCall&) = default;
};
void PrintTo(const WindowCall& call, std::ostream* os);

class FakeWindow final : public DialogWindow {
 public:
  FakeWindow(const resources::DialogTemplate& dialogTemplate, CDialog& dialog, std::thread::id interfaceThread);

  void ShowControl(int id, bool show) override;
  void EnableControl(int id, bool enable) override;
  bool IsControlVisible(int id) const override;
  bool IsControlEnabled(int id) const override;
  void SetControlText(int id, const std::u16string& text) override;
  std::u16string ControlText(int id) const override;
  void SetBarRange(int id, int minimum, int maximum) override;
  void SetBarPosition(int id, int position) override;
  void InsertTab(int id, int index, const std::u16string& text) override;
  void SelectTab(int id, int index) override;
  int SelectedTab(int id) const override;
  bool HasSystemMenu() const override { return true; }
  void AppendMenuSeparator() override {}
  void AppendMenuItem(int, const std::u16string&) override {}
  void SetIcon(int) override {}
  void UpdateWindow() override {}
  void EndDialog(int result) override;

  // What a user does: replaces an edit's text (raising its change notification) or clicks a button.
  void Type(int id, const std::u16string& text) { SetControlText(id, text); }
  void Click(int id) { dialog_.RouteCommand(id); }

  CDialog& Dialog() { return dialog_; }
  int BarPosition(int id) const { return Find(id).position; }
  bool Ended() const { return endResult_.has_value(); }
  std::optional<int> EndResult() const { return endResult_; }
  // Every show, enable, text and progress call, in order.
  const std::vector<WindowCall>& Calls() const { return calls_; }
  std::vector<WindowCall> CallsOn(int id) const;
  void ClearCalls() { calls_.clear(); }

 private:
  struct Control {
    resources::ControlClass kind;
    bool visible = true;
    bool enabled = true;
    std::u16string text{};
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    std::vector<std::u16string> tabs{};
    int selectedTab = -1;
  };
  Control& Find(int id);
  const Control& Find(int id) const;
  void CheckThread() const;

  CDialog& dialog_;
  std::thread::id interfaceThread_;
  std::map<int, Control> controls_;
  Control none_{resources::ControlClass::Static, false, false, {}, 0, 0, 0, {}, -1};
  std::vector<WindowCall> calls_;
  std::optional<int> endResult_;
};

struct ShownBox {
  std::u16string text;
  std::optional<std::u16string> caption;  // only the captioned (firmware-version) box has one
  bool onInterfaceThread = false;
};

class FakeHost final : public DialogHost {
 public:
  explicit FakeHost(resources::Language language = resources::Language::English);
  ~FakeHost() override;

  // The parts of RunModal: Open makes the window and runs the dialog's initialisation; Close runs its
  // destruction and destroys the window. Windows still open when the host goes are dropped unrouted.
  FakeWindow* Open(CDialog& dialog);
  void Close(FakeWindow* window);

  // The user presses OK at once, unless the dialog ended during its initialisation.
  int RunModal(const resources::DialogTemplate& dialogTemplate, CDialog& dialog) override;
  void ShowMessage(std::u16string_view text) override;
  void ShowCaptionedMessage(std::u16string_view text, std::u16string_view caption) override;
  std::optional<std::u16string> ChooseFileToOpen(const OpenFileRequest& request) override;
  void PostToInterface(std::function<void()> task) override;
  resources::Language Language() const override { return language_; }

  // Runs every posted call, also those posted meanwhile; returns how many ran.
  int RunPosted();
  // Runs posted calls until `done` holds; false after five seconds, so a hang fails instead of blocking.
  bool RunUntil(const std::function<bool()>& done);
  // Waits, without running anything, until `count` calls are queued; false after five seconds.
  bool WaitForPending(std::size_t count);
  std::size_t PendingPosts() const;

  std::vector<ShownBox> boxes;
  std::vector<std::u16string> BoxTexts() const;
  // Runs while each box is open, before its own loop runs the queue.
  std::function<void(const ShownBox&)> whileBoxOpen;
  // The open-file dialog's answer; never asked unless set.
  std::function<std::optional<std::u16string>(const OpenFileRequest&)> chooseFile;
  int fileDialogs = 0;

 private:
  void Box(ShownBox box);

  resources::Language language_;
  std::thread::id interfaceThread_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
};

}  // namespace torvane::app::testing
