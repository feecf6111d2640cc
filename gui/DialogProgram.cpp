#include "gui/DialogProgram.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/CameraSession.h"
#include "app/Torvane_testApp.h"
#include "frontend/Cameras.h"

namespace torvane::gui {

int RunDialogProgram(app::DialogHost& host, const GuiOptions& options, std::ostream& console, std::ostream& err) {
  // The cameras the options name (the system's on its clock, or the simulated ones on the simulator's
  // virtual clock), seen through --device/--port: both discoveries see only the camera named.
  std::string error;
  const auto cameras = frontend::Cameras::Open(options, frontend::Pace::OneAtATime, error);
  if (!cameras) {
    err << "torvane-gui: " << error << '\n';
    return 2;
  }
  int status = 0;
  {
    app::CameraSession session(cameras->Platform(), cameras->Clock(), console);
    app::CTorvane_testApp app(host, session.Camera(), session.Operations());
    app.InitInstance();
    console.flush();
    if (app.DialogResult() == -1) {
      // Ended at start-up for want of a camera: say why when the system told us (no access to the video
      // devices, typically; on Windows, --port, which its cameras do not tell).
      status = 1;
      const std::string problem = cameras->PortProblem() + cameras->PlatformProblem();
      if (!problem.empty()) err << "torvane-gui:" << problem << '\n';
    }
  }
  // The simulated flash keeps what the session wrote in it; the trace is closed.
  std::vector<std::string> problems;
  if (!cameras->Finish(problems)) status = 1;
  for (const std::string& problem : problems) err << "torvane-gui: " << problem << '\n';
  return status;
}

}  // namespace torvane::gui
