// The machine's cameras on Linux: the UVC platform.
#include "platform/SystemCameras.h"

#include "platform/linux/UdevMonitor.h"
#include "platform/linux/UvcPlatform.h"

namespace torvane::platform {
namespace {

// Forwards each call unchanged to one UvcPlatform, so the camera list it keeps is shared by every
// call. The indices given to ReadFriendlyName, ReadDevicePath, BindDevice and ReadUsbLocation
// refer to the last EnumerateDevices.
class UvcCameras final : public SystemCameras {
 public:
  HResult EnumerateDevices(std::size_t& count) override { return uvc_.EnumerateDevices(count); }
  HResult ReadFriendlyName(std::size_t index, std::string& name) override {
    return uvc_.ReadFriendlyName(index, name);
  }
  HResult ReadDevicePath(std::size_t index, std::string& path) override { return uvc_.ReadDevicePath(index, path); }
  HResult BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) override {
    return uvc_.BindDevice(index, device);
  }
  HResult ReadUsbLocation(std::size_t index, UsbLocation& location) override {
    return uvc_.ReadUsbLocation(index, location);
  }
  std::string LastError() const override { return uvc_.LastError(); }
  // True here because UvcPlatform reads the port from sysfs.
  bool TellsUsbLocations() const override { return true; }

 private:
  uvc::UvcPlatform uvc_;
};

}  // namespace

std::unique_ptr<SystemCameras> MakeSystemCameras() { return std::make_unique<UvcCameras>(); }

// udev's monitor, or null with `error` set; the same call that OpenSystemMonitor makes.
std::unique_ptr<DeviceMonitor> MakeSystemMonitor(Clock& clock, std::string& error) {
  return uvc::UdevMonitor::Open(clock, error);
}

}  // namespace torvane::platform
