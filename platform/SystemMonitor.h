// The system's notice of video devices plugged in and unplugged, whatever the operating system: udev's
// monitor on Linux (platform/linux/UdevMonitor.h). The programs ask for it here and never name a
// system's implementation.
#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/DeviceMonitor.h"

namespace torvane::platform {

// The monitor, or null with `error` set (the system's monitor cannot start, or this system has none).
// `clock` measures its timeouts: the system's clock.
std::unique_ptr<DeviceMonitor> OpenSystemMonitor(Clock& clock, std::string& error);

}  // namespace torvane::platform
