#include "gui/DialogProgram.h"

#include <memory>
#include <ostream>
#include <string>

#include "app/CameraSession.h"
#include "app/Torvane_testApp.h"
#include "platform/Clock.h"
#include "platform/DeviceFilter.h"
#include "platform/SystemCameras.h"
#include "simcam/SimCamera.h"
#include "simcam/SimConfig.h"

namespace torvane::gui {

int RunDialogProgram(app::DialogHost& host, const GuiOptions& options, std::ostream& console, std::ostream& err) {
  // --device, --port: both discoveries (the dialog's and the back end's) see only the camera named.
  const platform::DeviceSelection selection{options.device.value_or(std::string()), options.port.value_or(std::string())};
  const auto selected = [&selection](platform::CameraPlatform& all,
                                     platform::DeviceFilter& filtered) -> platform::CameraPlatform& {
    return selection.Empty() ? all : filtered;
  };
  if (!options.simulate) {
    // The system's cameras, on the machine's clock.
    const std::unique_ptr<platform::SystemCameras> cameras = platform::MakeSystemCameras();
    platform::DeviceFilter filtered(*cameras, selection);
    platform::SystemClock clock;
    app::CameraSession session(selected(*cameras, filtered), clock, console);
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
  // The dialog works on one camera at a time, sleeping on the simulator's clock: every camera runs on it.
  config.timing.clockPerCamera = false;
  simcam::SimCamera simulator(config);
  if (!simulator.LastError().empty()) {
    err << "torvane-gui: " << simulator.LastError() << '\n';
    return 2;
  }
  // Its virtual clock: waits on the simulated flash cost no real time.
  platform::DeviceFilter filtered(simulator, selection);
  app::CameraSession session(selected(simulator, filtered), simulator.Clock(), console);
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
