// A camera platform that shows only the devices a selection names: the one with a device path
// (`--device PATH`), the one on a USB port (`--port PORT`), or the one that has both. It stands in
// front of the real or simulated platform, so that both discoveries (the dialog-level one and the back
// end's) can only ever reach that camera.
#pragma once

#include <string>
#include <vector>

#include "platform/CameraPlatform.h"

namespace torvane::platform {

// What a device must match; an empty field matches every device.
struct DeviceSelection {
  std::string devicePath;
  std::string port;  // the USB port path, e.g. "1-2.3"

  bool Empty() const { return devicePath.empty() && port.empty(); }
  // "/dev/video2", "port 1-2.3", or "/dev/video2 on port 1-2.3", for messages.
  std::string Describe() const;
};

class DeviceFilter final : public CameraPlatform {
 public:
  DeviceFilter(CameraPlatform& inner, std::string devicePath);
  DeviceFilter(CameraPlatform& inner, DeviceSelection selection);

  HResult EnumerateDevices(std::size_t& count) override;
  HResult ReadFriendlyName(std::size_t index, std::string& name) override;
  HResult ReadDevicePath(std::size_t index, std::string& path) override;
  HResult BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) override;
  HResult ReadUsbLocation(std::size_t index, UsbLocation& location) override;

 private:
  bool Matches(std::size_t innerIndex);

  CameraPlatform& inner_;
  DeviceSelection selection_;
  std::vector<std::size_t> visible_;  // indexes into the inner platform's last enumeration
};

}  // namespace torvane::platform
