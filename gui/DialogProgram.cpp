#include "gui/DialogProgram.h"

#include <memory>
#include <ostream>
#include <string>

#include "app/CameraSession.h"
#include "app/Torvane_testApp.h"
#include "platform/Clock.h"
#include "platform/SystemCameras.h"
#include "simcam/SimCamera.h"
#include "simcam/SimConfig.h"

namespace torvane::gui {

int RunDialogProgram(app::DialogHost& host, const GuiOptions& options, std::ostream& console, std::ostream& err) {
  if (!options.simulate) {
    // The system's cameras, on the machine's clock.
    const std::unique_ptr<platform::SystemCameras> cameras = platform::MakeSystemCameras();
    platform::SystemClock clock;
    app::CameraSession session(*cameras, clock, console);
    app::CTorvane_testApp app(host, session.Camera(), session.Operations());
    app.InitInstance();
    console.flush();
    if (app.DialogResult() != -1) return 0;
    // Ended at start-up for want of a camera: say why when the system told us (no access to the video
    // devices, typically).
    if (const std::string problem = cameras->LastError(); !problem.empty()) err << "torvane-gui: " << problem << '\n';
    return 1;
  }

  // The simulated camera, from its configuration file or the default healthy camera.
  simcam::SimConfig config;
  if (options.simulatorConfig) {
    const simcam::ConfigParseResult read = simcam::LoadSimConfigFile(*options.simulatorConfig);
    if (!read.config) {
      err << "torvane-gui: " << read.error << '\n';
      return 2;
    }
    config = *read.config;
  }
  if (options.simulatorFlash) config.flash.file = *options.simulatorFlash;
  simcam::SimCamera simulator(config);
  if (!simulator.LastError().empty()) {
    err << "torvane-gui: " << simulator.LastError() << '\n';
    return 2;
  }
  // Its virtual clock: waits on the simulated flash cost no real time.
  app::CameraSession session(simulator, simulator.Clock(), console);
  app::CTorvane_testApp app(host, session.Camera(), session.Operations());
  app.InitInstance();
  console.flush();

  // The simulated flash keeps what the session wrote in it.
  int status = app.DialogResult() == -1 ? 1 : 0;
  if (!config.flash.file.empty()) {
    std::string error;
    if (!simulator.SaveFlash(error)) {
      err << "torvane-gui: " << error << '\n';
      status = 1;
    }
  }
  return status;
}

}  // namespace torvane::gui
