// The machine's own cameras, whatever the operating system: the kernel's UVC driver on Linux
// (platform/linux/), DirectShow and kernel streaming on Windows (platform/windows/). The programs ask
// for them here and never name a system's implementation, so that the same program builds for both.
#pragma once

#include <memory>
#include <string>

#include "platform/CameraPlatform.h"
#include "platform/Clock.h"
#include "platform/DeviceMonitor.h"

namespace torvane::platform {

class SystemCameras : public CameraPlatform {
 public:
  // What the system told about the last enumeration when it found nothing usable (no access to the
  // video devices, say), in a sentence; empty otherwise.
  virtual std::string LastError() const = 0;
  // Whether ReadUsbLocation can tell where the cameras sit. On Windows it cannot (E_NOTIMPL): the
  // DevicePath names the device's hardware and instance ids, not the ports it hangs from, so --port
  // finds nothing there and the command line says why.
  virtual bool TellsUsbLocations() const = 0;
};

std::unique_ptr<SystemCameras> MakeSystemCameras();

// Notice of the system's cameras arriving and leaving, on `clock`: udev's monitor on Linux. Null on
// Windows, with `error` saying so: device notifications there (RegisterDeviceNotification,
// CM_Register_Notification) come for device interfaces that the system's Plug and Play manager
// announces, and neither Wine nor the simulated camera's COM server (a registration, not a device)
// produces one, so such a monitor could not be tested here; a command that watches for cameras reports
// the error instead. Null on Linux too when udev cannot be reached, with `error` saying why.
std::unique_ptr<DeviceMonitor> MakeSystemMonitor(Clock& clock, std::string& error);

}  // namespace torvane::platform
