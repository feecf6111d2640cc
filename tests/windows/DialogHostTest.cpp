// The Win32 dialog host in this process, on the simulated camera: the controls the dialog manager makes
// of each template, and the notifications that reach the dialog through real controls (edit changes,
// a click on a tab, a dropped file, the system menu), with the real message boxes answered by a watcher
// thread. Needs a display.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>  // DROPFILES
#undef LoadString  // windows.h's macro; resources::LoadString is meant

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/CameraSession.h"
#include "app/Text.h"
#include "app/Torvane_testDlg.h"
#include "platform/windows/WideText.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "rom/SampleImage.h"
#include "simcam/SimCamera.h"
#include "windows/gui/Win32DialogHost.h"
#include "windows/gui/WindowWatch.h"

namespace torvane::windows::test {
namespace {

namespace fs = std::filesystem;
namespace ids = resources;
using resources::Language;

std::wstring Wide(std::string_view utf8) { return platform::windows::Utf8ToUtf16(utf8); }
std::wstring String(int id, Language language) { return Wide(resources::LoadString(id, language)); }

std::wstring Text(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
  return text;
}

bool Visible(HWND dialog, int id) { return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }

class Controls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const INITCOMMONCONTROLSEX controls{8, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
  }
};

// A dialog with no handlers, to look at what the host made of a template.
class PlainDialog final : public app::CDialog {
 public:
  PlainDialog(int templateId, app::DialogHost& host) : CDialog(templateId, host) {}
};

// Every control of both templates in both languages: its class, id, styles and place, in template order
// (which is also the stacking order: the tab control lies beneath the controls placed on it).
TEST_F(Controls, TheDialogManagerMakesEachTemplateAsWritten) {
  for (Language language : {Language::English, Language::Chinese}) {
    for (const resources::DialogTemplate* t :
         {&resources::MainDialogTemplate(language), &resources::AboutDialogTemplate(language)}) {
      SCOPED_TRACE(::testing::Message() << "template " << t->id << (language == Language::English ? " en" : " zh"));
      Win32DialogHost host(language);
      PlainDialog dialog(t->id, host);
      Win32DialogWindow* window = host.Open(*t, dialog, false);
      ASSERT_NE(window, nullptr);
      const HWND hwnd = window->Handle();
      EXPECT_EQ(Text(hwnd), Wide(t->caption));
      RECT size{0, 0, t->width, t->height};
      MapDialogRect(hwnd, &size);
      RECT client{};
      GetClientRect(hwnd, &client);
      EXPECT_EQ(client.right, size.right);
      EXPECT_EQ(client.bottom, size.bottom);

      HWND child = GetWindow(hwnd, GW_CHILD);
      for (const resources::ControlTemplate& control : t->controls) {
        ASSERT_NE(child, nullptr) << "control " << control.id;
        SCOPED_TRACE(::testing::Message() << "control " << control.id);
        EXPECT_EQ(GetDlgCtrlID(child), control.id);
        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        const wchar_t* expected = control.kind == resources::ControlClass::Button        ? L"Button"
                                  : control.kind == resources::ControlClass::Edit        ? L"Edit"
                                  : control.kind == resources::ControlClass::Static      ? L"Static"
                                  : control.kind == resources::ControlClass::ProgressBar ? PROGRESS_CLASSW
                                                                                         : WC_TABCONTROLW;
        EXPECT_EQ(_wcsicmp(className, expected), 0) << std::string(className, className + wcslen(className));
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        EXPECT_EQ((style & WS_VISIBLE) != 0, (control.style & resources::style::kHidden) == 0);
        EXPECT_EQ(IsWindowEnabled(child) != FALSE, (control.style & resources::style::kDisabled) == 0);
        EXPECT_EQ((style & WS_TABSTOP) != 0, (control.style & resources::style::kTabStop) != 0);
        // The dialog manager converts the position and the size, each with the dialog font's base units.
        RECT place{control.rect.x, control.rect.y, control.rect.width, control.rect.height};
        MapDialogRect(hwnd, &place);
        place.right += place.left;
        place.bottom += place.top;
        RECT actual{};
        GetWindowRect(child, &actual);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, place.left);
        EXPECT_EQ(actual.top, place.top);
        if ((control.style & resources::style::kBitmap) == 0 && (control.style & resources::style::kIcon) == 0) {
          EXPECT_EQ(actual.right, place.right);  // pictures keep the size of what they show
          EXPECT_EQ(actual.bottom, place.bottom);
          if (control.kind == resources::ControlClass::Button || control.kind == resources::ControlClass::Static) {
            EXPECT_EQ(Text(child), Wide(control.text));
          }
        } else {
          EXPECT_NE(SendMessageW(child, (control.style & resources::style::kIcon) != 0 ? STM_GETICON : STM_GETIMAGE,
                                 IMAGE_BITMAP, 0),
                    0);
        }
        child = GetWindow(child, GW_HWNDNEXT);
      }
      EXPECT_EQ(child, nullptr) << "no control beyond the template's";
      host.Close(window);
    }
  }
}

// The main dialog on the simulated camera, as the program runs it.
class MainDialog : public Controls {
 protected:
  explicit MainDialog(Language language = Language::English) : host_(language) {}

  void Open(const simcam::SimConfig& config = {}) {
    simulator_ = std::make_unique<simcam::SimCamera>(config);
    session_ = std::make_unique<app::CameraSession>(*simulator_, simulator_->Clock(), console_);
    dialog_ = std::make_unique<app::CTorvane_testDlg>(host_, session_->Camera(), session_->Operations());
    window_ = host_.Open(resources::MainDialogTemplate(host_.Language()), *dialog_, true);
    ASSERT_NE(window_, nullptr);
    hwnd_ = window_->Handle();
  }
  void TearDown() override {
    if (window_ != nullptr && IsWindow(hwnd_)) host_.Close(window_);
  }

  // The sample image, in a folder of the test's own.
  fs::path SampleImage() {
    const fs::path dir = fs::temp_directory_path() / ("torvane-host-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    const fs::path file = dir / "sample.src";
    const rom::SampleImage sample = rom::BuildSampleImage({});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(sample.bytes.data()), static_cast<std::streamsize>(sample.bytes.size()));
    return file;
  }

  // Drops `file` on the dialog as the shell does: a DROPFILES block with the wide path.
  void Drop(const fs::path& file) {
    const std::wstring path = file.wstring();
    const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(path.begin(), path.end(), reinterpret_cast<wchar_t*>(drop + 1));
    GlobalUnlock(memory);
    SendMessageW(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);  // the dialog frees it
  }

  Win32DialogHost host_;
  std::ostringstream console_;
  std::unique_ptr<simcam::SimCamera> simulator_;
  std::unique_ptr<app::CameraSession> session_;
  std::unique_ptr<app::CTorvane_testDlg> dialog_;
  Win32DialogWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(MainDialog, StartsOnTabZeroWithTheIdleTextTheAboutItemAndTheIcon) {
  Open();
  EXPECT_EQ(Text(GetDlgItem(hwnd_, ids::kStatusLine)), String(ids::kStrIdle, Language::English));
  const HWND tabs = GetDlgItem(hwnd_, ids::kTabControl);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
  for (int i = 0; i < 2; ++i) {
    wchar_t label[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = label;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(label), String(i == 0 ? ids::kStrTabBurn : ids::kStrTabAuxiliary, Language::English));
  }
  for (int id : {ids::kBrowseButton, ids::kGoButton, ids::kVidEdit, ids::kSetToFileButton}) EXPECT_TRUE(Visible(hwnd_, id)) << id;
  for (int id : {ids::kEraseButton, ids::kRomExportButton, ids::kTotalBar, ids::kLabelEraseAndCheck}) {
    EXPECT_FALSE(Visible(hwnd_, id)) << id;
  }

  // The system menu ends with a separator and the About item, command 16.
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(ids::kCommandAbout));
  wchar_t about[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(count - 1), about, 128, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(about), String(ids::kStrAboutItem, Language::English));
  MENUITEMINFOW separator{};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_FTYPE;
  GetMenuItemInfoW(menu, static_cast<UINT>(count - 2), TRUE, &separator);
  EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);
  EXPECT_NE(SendMessageW(hwnd_, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(hwnd_, WM_GETICON, ICON_SMALL, 0), 0);

  // Choosing it opens the About box over the dialog; its OK ends it.
  std::atomic<bool> aboutSeen{false};
  std::thread answer([&] {
    if (HWND box = WaitForDialogWindow(GetCurrentProcessId(), Wide(resources::AboutDialogTemplate(Language::English).caption), 10000)) {
      aboutSeen = true;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
  });
  SendMessageW(hwnd_, WM_SYSCOMMAND, ids::kCommandAbout, 0);
  answer.join();
  EXPECT_TRUE(aboutSeen);
}

// Typing into the fields goes through the edit controls' own change notifications to the checks.
TEST_F(MainDialog, FieldChecksRunOnTheEditsChangeNotifications) {
  Open();
  const HWND vid = GetDlgItem(hwnd_, ids::kVidEdit);
  SetWindowTextW(vid, L"abcd");
  EXPECT_EQ(Text(vid), L"abcd");
  SetWindowTextW(vid, L"abcde");
  EXPECT_EQ(Text(vid), L"abcd") << "a fifth character is refused";
  SetWindowTextW(vid, L"12G4");
  EXPECT_EQ(Text(vid), L"abcd") << "a pasted text with a letter beyond F is refused whole";

  const HWND name = GetDlgItem(hwnd_, ids::kDeviceNameEdit);
  SetWindowTextW(name, std::wstring(31, L'n').c_str());
  MessageBoxAnswerer boxes(GetCurrentProcessId(), {host_.ProgramName()});
  SetWindowTextW(name, std::wstring(32, L'n').c_str());
  ASSERT_TRUE(boxes.WaitFor(1, 10000));
  EXPECT_EQ(boxes.Seen()[0].text, L"最多只能输入32字符");
  EXPECT_EQ(Text(name), std::wstring(31, L'n'));
}

// A click on the second tab: the tab control's own notification switches the control sets.
TEST_F(MainDialog, AClickOnTheSecondTabShowsTheAuxiliaryFunctions) {
  Open();
  const HWND tabs = GetDlgItem(hwnd_, ids::kTabControl);
  RECT item{};
  SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(tabs, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(Visible(hwnd_, ids::kEraseButton));
  EXPECT_TRUE(Visible(hwnd_, ids::kFwVersionButton));
  EXPECT_FALSE(Visible(hwnd_, ids::kBrowseButton));
  EXPECT_FALSE(Visible(hwnd_, ids::kVidEdit));
  EXPECT_FALSE(Visible(hwnd_, ids::kRomExportButton));
}

// Browse opens the common open-file dialog with the image filters and "*.SRC" as the name; the file
// chosen in it is loaded and its identity shown.
TEST_F(MainDialog, BrowseChoosesTheImageInTheOpenFileDialog) {
  Open();
  const fs::path sample = SampleImage();
  std::wstring firstFilter, initialName;
  LRESULT filterCount = 0;
  std::thread chooser([&] {
    HWND open = WaitForDialogWindow(GetCurrentProcessId(), L"Open", 20000);
    if (open == nullptr) return;
    constexpr int kFileTypes = 0x470;  // cmb1
    constexpr int kFileName = 0x47C;   // cmb13
    filterCount = SendDlgItemMessageW(open, kFileTypes, CB_GETCOUNT, 0, 0);
    wchar_t text[256] = {};
    SendDlgItemMessageW(open, kFileTypes, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    firstFilter = text;
    GetDlgItemTextW(open, kFileName, text, 256);
    initialName = text;
    SetDlgItemTextW(open, kFileName, sample.wstring().c_str());
    PostMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  SendMessageW(GetDlgItem(hwnd_, ids::kBrowseButton), BM_CLICK, 0, 0);
  chooser.join();
  EXPECT_EQ(filterCount, 4);
  EXPECT_EQ(firstFilter, L"Source File(*.SRC)");
  EXPECT_EQ(initialName, L"*.SRC");
  EXPECT_EQ(Text(GetDlgItem(hwnd_, ids::kRomPathEdit)), sample.wstring());
  EXPECT_EQ(Text(GetDlgItem(hwnd_, ids::kVidEdit)), L"1209");
  EXPECT_EQ(Text(GetDlgItem(hwnd_, ids::kDeviceNameEdit)), L"Torvane Sample Camera");
}

// A file dropped on the dialog is loaded into the image and its path shown (the identity fields stay as
// the last Browse left them).
TEST_F(MainDialog, ADroppedImageIsLoaded) {
  Open();
  const fs::path sample = SampleImage();
  Drop(sample);
  EXPECT_EQ(Text(GetDlgItem(hwnd_, ids::kRomPathEdit)), sample.wstring());
  EXPECT_EQ(Text(GetDlgItem(hwnd_, ids::kStatusLine)), String(ids::kStrReadyToBurn, Language::English));
  const auto& image = dialog_->RomImage->Bytes();
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "VI9R");
}

// While a burn runs (here: held by the message box its failure raises on the worker), its buttons and
// every other operation are disabled and closing the dialog is refused; when it ends the buttons come
// back and the dialog closes.
TEST_F(MainDialog, WhileABurnRunsNothingElseStartsAndTheDialogStaysOpen) {
  simcam::SimConfig config;
  config.faults.flashIgnoresErase = true;
  Open(config);
  std::fill(simulator_->Flash().Contents().begin(), simulator_->Flash().Contents().end(), 0x00);
  Drop(SampleImage());

  const DWORD self = GetCurrentProcessId();
  std::wstring failure, refusal;
  bool disabledMeanwhile = false;
  std::thread watcher([&] {
    HWND box = WaitForDialogWindow(self, host_.ProgramName(), 20000);
    if (box == nullptr) return;
    disabledMeanwhile = true;
    for (int id : {ids::kGoButton, ids::kBrowseButton, ids::kEraseButton, ids::kFwVersionButton, ids::kSetToFileButton}) {
      disabledMeanwhile = disabledMeanwhile && !IsWindowEnabled(GetDlgItem(hwnd_, id));
    }
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);  // the close box
    if (HWND second = WaitForDialogWindow(self, host_.ProgramName(), 10000, box)) refusal = AnswerMessageBox(second).text;
    failure = AnswerMessageBox(box).text;
  });
  SendMessageW(GetDlgItem(hwnd_, ids::kGoButton), BM_CLICK, 0, 0);
  EXPECT_TRUE(PumpMessagesUntil([&] { return !dialog_->OperationRunning(); }, 30000));
  watcher.join();
  PumpMessagesUntil([] { return false; }, 100);

  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_EQ(refusal, std::wstring(app::messages::kOperationRunning.begin(), app::messages::kOperationRunning.end()));
  EXPECT_NE(failure.find(L"Check Flash Erase Failed!"), std::wstring::npos) << std::string(failure.begin(), failure.end());
  EXPECT_FALSE(window_->EndRequested());
  EXPECT_EQ(Text(GetDlgItem(hwnd_, ids::kStatusLine)), String(ids::kStrBurnFailed, Language::English));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd_, ids::kGoButton)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd_, ids::kBrowseButton)));

  SendMessageW(hwnd_, WM_CLOSE, 0, 0);  // the dialog manager posts Cancel
  EXPECT_TRUE(PumpMessagesUntil([&] { return window_->EndRequested(); }, 5000));
  EXPECT_EQ(window_->EndResult(), IDCANCEL);
}

}  // namespace
}  // namespace torvane::windows::test
