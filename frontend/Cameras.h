// The start-up both programs share once their options are read: the choice of platform (the simulated
// cameras, from their configuration, or the system's), the decorators in front of it (the request trace,
// the --device/--port filter), the clocks the operations sleep on, the notice of cameras plugged in and
// unplugged, and what is kept when the program ends (the simulated flashes in their files, the
// simulator's request log, the trace).
//
//   std::string error;
//   auto cameras = frontend::Cameras::Open(options, frontend::Pace::OneAtATime, error);  // null: `error`
//   operations::CameraContext context(cameras->Platform(), cameras->Clock(), console);
//   ...
//   std::vector<std::string> problems;
//   if (!cameras->Finish(problems)) status = 1;   // and say them
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/CommonOptions.h"
#include "platform/CameraPlatform.h"
#include "platform/Clock.h"
#include "platform/DeviceMonitor.h"

namespace torvane::simcam {
class SimCamera;
}
namespace torvane::platform {
class DeviceFilter;
class RequestTrace;
class SystemCameras;
}

namespace torvane::frontend {

// How the program works on the cameras. One at a time (the dialog, a command on one camera): every
// simulated camera runs on the simulator's clock, the one the program sleeps on, whatever the
// configuration's clock_per_camera says. Several at once (the bench mode): each simulated camera on the
// clock the configuration gives it (its own with clock_per_camera), which the worker on it sleeps on.
enum class Pace { OneAtATime, Parallel };

class Cameras {
 public:
  // The cameras the options name; null with `error` set when the simulator's configuration or a flash
  // file it names is refused, or the trace cannot be created.
  static std::unique_ptr<Cameras> Open(const CommonOptions& options, Pace pace, std::string& error);
  // A simulator the caller built and keeps (a test's); its flash and logs are the caller's business.
  static std::unique_ptr<Cameras> OpenSimulator(simcam::SimCamera& simulator, const CommonOptions& options,
                                                std::string& error);
  ~Cameras();
  Cameras(const Cameras&) = delete;
  Cameras& operator=(const Cameras&) = delete;

  // The platform the program works through: the simulator's or the system's, behind the trace and the
  // --device/--port filter when asked for.
  platform::CameraPlatform& Platform() { return *platform_; }
  // The clock of a program that works on one camera at a time.
  platform::Clock& Clock() { return *clock_; }
  // The clock a worker on the camera with this device path sleeps on: that simulated camera's own (with
  // clock_per_camera), or the one clock of all.
  platform::Clock& ClockFor(const std::string& devicePath);
  // Notice of devices plugged in and unplugged: the simulator's, or the system's (on Linux udev's). Null
  // with `error` set when there is none (on Windows, which has no monitor here, `error` says why).
  std::unique_ptr<platform::DeviceMonitor> Monitor(std::string& error);

  bool Simulated() const { return simulator_ != nullptr; }

  // "No camera found." or "No camera at port 1-2.3.", with why --port finds nothing on a system that does
  // not tell USB ports (Windows) and what the system said about its devices.
  std::string NoCameraText() const;
  // What the system could tell about its last enumeration (a permission problem, say), after a space;
  // empty otherwise.
  std::string PlatformProblem() const;
  // --port on a system that cannot tell where its cameras sit (Windows), after a space; empty otherwise.
  std::string PortProblem() const;

  // Keeps what the run leaves: every simulated flash that has a file (--sim-flash, or the configuration's
  // flash_file and device.flash_file) saved, also after a failed command; the simulator's request log
  // ended; the trace closed. False when something could not be kept: `problems` says what, a line each.
  bool Finish(std::vector<std::string>& problems);

 private:
  explicit Cameras(const CommonOptions& options);
  bool Decorate(std::string& error);

  CommonOptions options_;
  platform::SystemClock systemClock_;
  std::unique_ptr<simcam::SimCamera> ownSimulator_;
  simcam::SimCamera* simulator_ = nullptr;
  bool flashFiles_ = false;  // the simulator keeps some camera's flash in a file
  std::unique_ptr<platform::SystemCameras> system_;
  std::ofstream traceFile_;
  std::unique_ptr<platform::RequestTrace> trace_;
  std::unique_ptr<platform::DeviceFilter> filter_;
  platform::CameraPlatform* platform_ = nullptr;
  platform::Clock* clock_ = nullptr;
};

}  // namespace torvane::frontend
