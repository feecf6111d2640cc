// The machine's own cameras, whatever the operating system: the kernel's UVC driver on Linux
// (platform/linux/), DirectShow and kernel streaming on Windows (platform/windows/). The programs ask
// for them here and never name a system's implementation, so that the same program builds for both.
#pragma once

#include <memory>
#include <string>

#include "platform/CameraPlatform.h"

namespace torvane::platform {

class SystemCameras : public CameraPlatform {
 public:
  // What the system told about the last enumeration when it found nothing usable (no access to the
  // video devices, say), in a sentence; empty otherwise.
  virtual std::string LastError() const = 0;
};

std::unique_ptr<SystemCameras> MakeSystemCameras();

}  // namespace torvane::platform
