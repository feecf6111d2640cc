// The simulated camera behind the camera-platform layer: a list of video input devices, each camera
// with its own controller, SPI flash, faults, request count and logs, a virtual clock the tool is
// handed, and devices that arrive and leave (hot-plug) as configured.
//
//   SimConfig config;                    // one healthy camera with the default flash part
//   config.flash.part = "bf49";          // another part of FlashCatalogue()
//   config.faults.failSelector = 4;      // a fault
//   SimCamera sim(config);
//   camera::CameraLink link(sim, console);   // the tool takes it as its CameraPlatform
//   ... sim.Clock() ... sim.Requests() ... sim.SpiLog() ... sim.Camera().Flash().Contents() ...
//
// Devices are numbered by their place in the configuration ("the simulator's device number"); that is
// the `device` of the log records and the index of Camera(i), Clock(i), Faults(i), Requests(i). Without
// hot-plug it is also the enumeration index.
//
// Threads: requests to different devices may come from different threads at once; each device has its
// own lock, and what all devices share is read-only once built or atomic (see SimCamera.cpp). With
// `timing.clockPerCamera` each device also has its own clock, so that a camera's behaviour depends only
// on what its own thread sends it. The accessors for tests (logs, Camera(), Faults(), Flash()) take no
// lock: use them while the tool is idle (after joining its threads).
//
// Bound devices share the simulator's state and keep it alive; a device bound twice is the same camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/CameraPlatform.h"
#include "platform/Clock.h"
#include "platform/DeviceMonitor.h"
#include "simcam/Controller.h"
#include "simcam/FlashCatalogue.h"
#include "simcam/SimConfig.h"
#include "simcam/SimLog.h"

namespace torvane::simcam {

// The extension unit's property set.
inline const platform::Guid kExtensionUnitSet = platform::Guid::FromString("{28F03370-6311-4A2E-BA2C-6890EB334016}");

// Property ids (selectors) the unit has; 0 is the set-support probe.
constexpr std::uint32_t kSelectorProbe = 0;
constexpr std::uint32_t kSelectorRegister = 1;
constexpr std::uint32_t kSelectorTarget = 2;
constexpr std::uint32_t kSelectorWindow = 3;
constexpr std::uint32_t kSelectorBlockRead = 4;
constexpr std::uint32_t kSelectorDeviceInfo = 5;

class SimCamera final : public platform::CameraPlatform {
 public:
  // Builds the devices. A flash file named by the configuration is loaded here; when that fails (or the
  // part key is unknown) the simulator stays usable with a blank flash and LastError() says why.
  explicit SimCamera(const SimConfig& config = SimConfig{});
  ~SimCamera() override;
  SimCamera(const SimCamera&) = delete;
  SimCamera& operator=(const SimCamera&) = delete;

  // Reads a configuration file and builds the simulator; nullptr with `error` set when the file is bad.
  static std::unique_ptr<SimCamera> FromConfigFile(const std::string& path, std::string& error);

  // CameraPlatform.
  platform::HResult EnumerateDevices(std::size_t& count) override;
  platform::HResult ReadFriendlyName(std::size_t index, std::string& name) override;
  platform::HResult ReadDevicePath(std::size_t index, std::string& path) override;
  platform::HResult BindDevice(std::size_t index, std::unique_ptr<platform::BoundDevice>& device) override;
  platform::HResult ReadUsbLocation(std::size_t index, platform::UsbLocation& location) override;

  // The simulator's clock: hand it to a tool that works on one camera at a time. Hot-plug times are
  // on it. Unless `timing.clockPerCamera`, every device runs on it too.
  platform::VirtualClock& Clock();
  // The clock a device runs on (by the simulator's device number): the simulator's, or with
  // `timing.clockPerCamera` its own, which a worker on that camera is handed.
  platform::VirtualClock& Clock(std::size_t device);
  // The clock of the device with this path that is on the device list now (else the last configured
  // with it); nullptr when no device has the path.
  platform::VirtualClock* ClockFor(const std::string& devicePath);

  // The controller of a camera device by the simulator's device number, or of the first camera. Aborts
  // when that device is not a camera (a test error).
  Controller& Camera(std::size_t deviceIndex);
  Controller& Camera();
  FlashModel& Flash() { return Camera().Flash(); }

  // A device's faults (by the simulator's device number), or the first camera's (the first device's
  // when there is no camera). They can be changed after construction; they apply from the next request.
  FaultConfig& Faults();
  FaultConfig& Faults(std::size_t device);
  TimingConfig& Timing();
  const SimConfig& Config() const;
  std::size_t DeviceCount() const;  // devices configured, on the device list or not
  bool Present(std::size_t device) const;  // on the device list now (hot-plug)

  // Logs, oldest first. Without an argument, every device's records merged in the order the requests
  // arrived; with one, that device's own. ClearLogs empties all of them; the request counts go on.
  const std::vector<RequestRecord>& Requests() const;
  const std::vector<RequestRecord>& Requests(std::size_t device) const;
  const std::vector<SpiTransaction>& SpiLog() const;
  const std::vector<SpiTransaction>& SpiLog(std::size_t device) const;
  std::vector<SpiTransaction> HostSpiLog() const;  // only the tool's own transactions
  std::vector<RegisterAccess> RegisterAccesses() const;  // selector-1 writes and answered reads
  void ClearLogs();
  std::uint64_t RequestCount() const;  // requests to every device so far, the number of the last one
  std::uint64_t RequestCount(std::size_t device) const;  // requests to this device so far

  // Notice of the devices that arrive and leave from now on, on the simulator's clock.
  std::unique_ptr<platform::DeviceMonitor> Monitor();
  // Plugs a device in or pulls it out by hand, from any thread (a test standing in for the operator at
  // the bench): from now on it is on the device list or not, whatever its hot-plug configuration says,
  // and monitors tell of the change. A device unplugged by hand fails every request as after an unplug;
  // plugged in again it is the same camera, with the flash it had.
  void SetPlugged(std::size_t device, bool plugged);

  // The flash files. SaveFlash(error) saves every camera that has one (its own or the simulator's
  // `flash.file`); with a path, the first camera's flash is saved there or loaded from there.
  bool SaveFlash(std::string& error) const;
  bool SaveFlash(const std::string& path, std::string& error) const;
  bool LoadFlash(const std::string& path, std::string& error);

  // Ends the request log named by the configuration: false, with `error` set, when a line of it could
  // not be written. True when there is no log. Requests after this are not logged.
  bool CloseRequestLog(std::string& error);

  // The error met while building from the configuration, empty when none.
  const std::string& LastError() const;

  struct Core;  // shared with the bound devices

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace torvane::simcam
