// The dialog host on the Windows dialog manager: each dialog is created from its resources/ template
// turned into an in-memory template (DialogTemplateBuilder.h), so the system converts its dialog units
// and creates its controls (buttons, edits, statics, progress bars, the tab control of the common
// controls). Notifications reach the dialog by control id: BN_CLICKED and IDOK/IDCANCEL (Enter,
// Escape, the close box), EN_CHANGE, TCN_SELCHANGE, WM_DROPFILES, the items the dialog appends to the
// system menu. Message boxes are the system's (OK, exclamation icon, the program's name as caption);
// the open-file dialog is the common one. Work posted from other threads runs on the interface thread
// through a message-only window, so workers never touch a window themselves.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Dialog.h"
#include "app/DialogHost.h"

namespace torvane::windows {

class Win32DialogHost;

class Win32DialogWindow final : public app::DialogWindow {
 public:
  Win32DialogWindow(Win32DialogHost& host, HWND hwnd, app::CDialog& dialog, bool modal);
  ~Win32DialogWindow() override;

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
  bool HasSystemMenu() const override;
  void AppendMenuSeparator() override;
  void AppendMenuItem(int command, const std::u16string& text) override;
  void SetIcon(int pictureId) override;
  void UpdateWindow() override;
  void EndDialog(int result) override;

  HWND Handle() const { return hwnd_; }
  HWND Control(int id) const;  // nullptr when the template has no control `id`
  app::CDialog& Dialog() { return dialog_; }
  bool EndRequested() const { return endRequested_; }
  int EndResult() const { return endResult_; }
  // Commands appended to the system menu; only these reach the dialog.
  bool OwnsMenuCommand(int command) const;
  HICON Icon() const { return bigIcon_; }
  // Applies the bar positions held back while posted work ran (see Win32DialogHost::RunPostedTasks).
  void ApplyHeldBarPositions();

 private:
  Win32DialogHost& host_;
  HWND hwnd_;
  app::CDialog& dialog_;
  bool modal_;
  bool endRequested_ = false;
  int endResult_ = 0;
  std::vector<int> menuCommands_;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HBITMAP logo_ = nullptr;
  std::vector<std::pair<int, int>> heldBarPositions_;  // control id, position
  friend class Win32DialogHost;
};

class Win32DialogHost final : public app::DialogHost {
 public:
  // Call on the interface thread, after the common controls are initialised.
  explicit Win32DialogHost(resources::Language language);
  ~Win32DialogHost() override;
  Win32DialogHost(const Win32DialogHost&) = delete;
  Win32DialogHost& operator=(const Win32DialogHost&) = delete;

  int RunModal(const resources::DialogTemplate& dialogTemplate, app::CDialog& dialog) override;
  void ShowMessage(std::u16string_view text) override;
  void ShowCaptionedMessage(std::u16string_view text, std::u16string_view caption) override;
  std::optional<std::u16string> ChooseFileToOpen(const app::OpenFileRequest& request) override;
  void PostToInterface(std::function<void()> task) override;
  resources::Language Language() const override { return language_; }

  // The parts of RunModal for tests and the screenshots: Open creates the window (modeless), attaches
  // the dialog and runs its initialisation, and shows the window unless it ended there; Close destroys it.
  Win32DialogWindow* Open(const resources::DialogTemplate& dialogTemplate, app::CDialog& dialog, bool show);
  void Close(Win32DialogWindow* window);

  // Replaces the open-file dialog (tests and the screenshots give the answer).
  using FileChooser = std::function<std::optional<std::u16string>(const app::OpenFileRequest&)>;
  void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }

  // The caption of the ordinary message boxes: the program's file name without its extension.
  const std::wstring& ProgramName() const { return programName_; }

  // Runs the tasks posted so far (the message-only window does this as its messages arrive). A burn
  // posts a bar position for every group it writes and reads; while a batch of posted work runs, the
  // positions it sets are held and only each bar's last one is applied when the batch ends, since
  // every PBM_SETPOS repaints the bar at once (under Wine that costs about a millisecond).
  void RunPostedTasks();
  bool RunningPostedTasks() const { return runningTasks_; }

 private:
  struct Opening;
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK TaskWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(Win32DialogWindow& window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND MessageOwner() const;
  void Forget(Win32DialogWindow* window);

  resources::Language language_;
  std::wstring programName_;
  HWND taskWindow_ = nullptr;
  std::mutex tasksMutex_;
  std::deque<std::function<void()>> tasks_;
  std::vector<Win32DialogWindow*> windows_;  // open windows, innermost last
  bool runningTasks_ = false;
  FileChooser fileChooser_;
};

}  // namespace torvane::windows
