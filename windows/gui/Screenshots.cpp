// torvane-gui-screenshots.exe DIR [en|zh]: pictures of the dialog on the Windows dialog manager, both
// tabs in both languages (or the one named), into DIR/windows-dialog-{en,zh}-tab{0,1}.png, for the
// README. Run it on a desktop with a frame and caption: windows/make-screenshots does (Wine's virtual
// desktop under Xvfb, with the dialog font a Chinese system would give for the Chinese pictures).
//
// As with the Qt pictures, each one shows the dialog on the simulated camera after a real burn of the
// sample image: the "Burn" tab with the identity fields, step labels and bars as the burn leaves them
// and its result in the status line; the "Auxiliary Function" tab after the switch that hides them.
#include <windows.h>
#include <commctrl.h>
#undef LoadString  // windows.h's macro; resources::LoadString is meant

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/CameraSession.h"
#include "app/Text.h"
#include "app/Torvane_testDlg.h"
#include "platform/windows/WideText.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "rom/SampleImage.h"
#include "simcam/SimCamera.h"
#include "windows/gui/PngFile.h"
#include "windows/gui/Win32DialogHost.h"
#include "windows/gui/WindowWatch.h"

namespace {

namespace fs = std::filesystem;
using torvane::resources::Language;

void Pump(int ms) {
  torvane::windows::PumpMessagesUntil([] { return false; }, ms);
}

bool WriteSampleImage(const fs::path& path) {
  const torvane::rom::SampleImage sample = torvane::rom::BuildSampleImage({});
  if (!sample.problem.empty()) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(sample.bytes.data()), static_cast<std::streamsize>(sample.bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc == 3 ? argv[2] : "";
  if (argc < 2 || argc > 3 || (argc == 3 && only != "en" && only != "zh")) {
    std::fprintf(stderr, "usage: torvane-gui-screenshots DIR [en|zh]\n");
    return 2;
  }
  const INITCOMMONCONTROLSEX controls{8, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  const fs::path dir(argv[1]);
  std::error_code error;
  fs::create_directories(dir, error);
  // The sample image under a fixed name, so that the path the pictures show stays the same between runs.
  const fs::path scratch = fs::temp_directory_path(error) / "torvane-gui-screenshots";
  fs::create_directories(scratch, error);
  const fs::path samplePath = scratch / "TorvaneSample.src";
  if (error || !WriteSampleImage(samplePath)) {
    std::fprintf(stderr, "torvane-gui-screenshots: cannot write the sample image\n");
    return 1;
  }
  struct Cleanup {
    fs::path directory;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(directory, ignored);
    }
  } cleanup{scratch};

  for (Language language : {Language::English, Language::Chinese}) {
    if ((only == "en" && language != Language::English) || (only == "zh" && language != Language::Chinese)) continue;
    torvane::windows::Win32DialogHost host(language);
    // A message box means the burn did not go as it should: it is answered (nobody is there to) and
    // reported.
    torvane::windows::MessageBoxAnswerer boxes(GetCurrentProcessId(), {host.ProgramName()});
    torvane::simcam::SimCamera simulator;
    std::ostringstream console;
    torvane::app::CameraSession session(simulator, simulator.Clock(), console);
    torvane::app::CTorvane_testDlg dialog(host, session.Camera(), session.Operations());
    torvane::windows::Win32DialogWindow* window =
        host.Open(torvane::resources::MainDialogTemplate(language), dialog, true);
    if (window == nullptr) {
      std::fprintf(stderr, "torvane-gui-screenshots: the dialog could not be created\n");
      return 1;
    }
    const std::u16string file = samplePath.u16string();
    host.SetFileChooser([file](const torvane::app::OpenFileRequest&) { return std::optional<std::u16string>(file); });
    dialog.BrowseForImage();
    dialog.OnBnClickedGo();
    const bool ended = torvane::windows::PumpMessagesUntil([&] { return !dialog.OperationRunning(); }, 60000);
    Pump(200);
    const std::u16string succeeded =
        torvane::app::Utf8ToUtf16(torvane::resources::LoadString(torvane::resources::kStrBurnOk, language));
    if (!ended || !boxes.Seen().empty() || window->ControlText(torvane::resources::kStatusLine) != succeeded) {
      const std::string said =
          boxes.Seen().empty() ? "" : ": " + torvane::platform::windows::Utf16ToUtf8(boxes.Seen().front().text);
      std::fprintf(stderr, "torvane-gui-screenshots: the burn did not succeed%s\n", said.c_str());
      host.Close(window);
      return 1;
    }
    for (int tab : {0, 1}) {
      window->SelectTab(torvane::resources::kTabControl, tab);
      dialog.OnTabSelectionChange();
      SetForegroundWindow(window->Handle());
      RedrawWindow(window->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
      Pump(300);
      const std::string name = std::string("windows-dialog-") + (language == Language::English ? "en" : "zh") +
                               "-tab" + std::to_string(tab) + ".png";
      if (!torvane::windows::SaveWindowPicture(window->Handle(), dir / name)) {
        std::fprintf(stderr, "torvane-gui-screenshots: cannot write %s\n", (dir / name).string().c_str());
        host.Close(window);
        return 1;
      }
    }
    host.Close(window);
  }
  return 0;
}
