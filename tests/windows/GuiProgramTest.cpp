// torvane-gui.exe as a user starts it: its own process, its real message boxes. Needs a display.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "RunProgram.h"
#include "windows/gui/WindowWatch.h"

namespace torvane::windows::test {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kCaption = L"torvane-gui";  // the program's file name: every ordinary box's caption

// The program, started with its standard output into a file; ended (if still running) when destroyed.
class GuiProgram {
 public:
  explicit GuiProgram(const std::wstring& arguments) {
    dir_ = fs::temp_directory_path() / ("torvane-gui-program-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir_);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = CreateFileW((dir_ / "out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    std::wstring command = L"\"" + std::wstring(TORVANE_GUI_PROGRAM) + L"\" " + arguments;
    started_ = CreateProcessW(TORVANE_GUI_PROGRAM, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              dir_.c_str(), &startup, &process_) != FALSE;
    CloseHandle(out);
  }
  ~GuiProgram() {
    if (started_) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    std::error_code ignored;
    for (int attempt = 0; attempt < 50 && fs::exists(dir_); ++attempt) {
      fs::remove_all(dir_, ignored);  // Wine's desktop process may still hold the output a moment
      if (fs::exists(dir_)) Sleep(100);
    }
  }
  bool Started() const { return started_; }
  DWORD Id() const { return process_.dwProcessId; }
  // The exit status, or -1 when it has not ended within `timeoutMs`.
  int WaitForExit(int timeoutMs) {
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
  }
  std::string Output() const {
    std::ifstream in(dir_ / "out.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path dir_;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

TEST(GuiProgramTest, GoWithoutAnImageSaysNoSourceFile) {
  GuiProgram program(L"--simulate");
  ASSERT_TRUE(program.Started());
  const HWND dialog = WaitForDialogWindow(program.Id(), L"Common USB Torvane", 30000);
  ASSERT_NE(dialog, nullptr);
  MessageBoxAnswerer boxes(program.Id(), {kCaption});
  PostMessageW(GetDlgItem(dialog, 1002), BM_CLICK, 0, 0);  // GO
  ASSERT_TRUE(boxes.WaitFor(1, 20000));
  const SeenMessageBox box = boxes.Seen()[0];
  EXPECT_EQ(box.text, L"No Source File!");
  EXPECT_TRUE(box.icon);
  EXPECT_EQ(box.buttons, 1);
  // The burn has ended once GO is enabled again; then the close box ends the program.
  const HWND go = GetDlgItem(dialog, 1002);
  for (int wait = 0; wait < 500 && !IsWindowEnabled(go); ++wait) Sleep(20);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(20000), 0);
  EXPECT_EQ(boxes.Seen().size(), 1u);
}

// With no video input device at all (the simulated camera's devices removed first): discovery's text on
// standard output, then the two messages, and the program ends.
TEST(GuiProgramTest, WithoutAnyCameraItSaysSoTwiceAndEnds) {
  const fs::path scratch = fs::temp_directory_path();
  const testsupport::ProgramRun unregistered =
      testsupport::RunProgram(L"C:\\windows\\system32\\regsvr32.exe", {"/s", "/u", TORVANE_SIMCAM_DLL_TEXT}, scratch);
  ASSERT_EQ(unregistered.status, 0);

  GuiProgram program(L"");
  ASSERT_TRUE(program.Started());
  MessageBoxAnswerer boxes(program.Id(), {kCaption});
  EXPECT_EQ(program.WaitForExit(30000), 1);
  ASSERT_EQ(boxes.Seen().size(), 2u);
  EXPECT_EQ(boxes.Seen()[0].text, L"Can't find video device!");
  EXPECT_EQ(boxes.Seen()[1].text, L"GetChipIDValue Failed!");
  EXPECT_EQ(program.Output(), "There are no VideoInputDevice devices available");
}

}  // namespace
}  // namespace torvane::windows::test
