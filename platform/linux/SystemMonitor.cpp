// The system's device monitor on Linux: udev's.
#include "platform/SystemMonitor.h"

#include "platform/linux/UdevMonitor.h"

namespace torvane::platform {

std::unique_ptr<DeviceMonitor> OpenSystemMonitor(Clock& clock, std::string& error) {
  return uvc::UdevMonitor::Open(clock, error);
}

}  // namespace torvane::platform
