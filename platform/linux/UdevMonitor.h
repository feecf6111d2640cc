// The system's notice of video devices plugged in and unplugged: udev's monitor (libudev), on the
// video4linux subsystem, after udev has made the device node. One poll() waits on the monitor's socket
// and on an eventfd that Wake() writes, so that Ctrl-C ends a wait at once.
//
//   platform::SystemClock clock;
//   std::string error;
//   auto monitor = torvane::platform::uvc::UdevMonitor::Open(clock, error);   // null: `error` says why
//   monitor->Wait(1000, change);
#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/DeviceMonitor.h"

namespace torvane::platform::uvc {

// One event as udev reports it.
struct UdevEvent {
  std::string action;   // "add", "remove", "change", "bind", ...
  std::string devnode;  // "/dev/video2"; may be empty
  std::string devpath;  // the sysfs path without "/sys": "/devices/.../1-2.3/1-2.3:1.0/video4linux/video2"
};

// Where the events come from: libudev's monitor, or a test's.
class UdevEventSource {
 public:
  virtual ~UdevEventSource() = default;
  // A descriptor that polls readable while an event waits.
  virtual int Fd() const = 0;
  // Takes the next event; false when none could be taken (the wait goes on).
  virtual bool Receive(UdevEvent& event) = 0;
};

// libudev's monitor of the video4linux subsystem, receiving; null with `error` set when it cannot start.
std::unique_ptr<UdevEventSource> OpenLibudevSource(std::string& error);

// A change for the caller, or nothing for events of no concern: only "add" and "remove" of video nodes
// (/dev/videoN) count; the port comes from the sysfs path.
bool ToDeviceChange(const UdevEvent& event, DeviceChange& change);

class UdevMonitor final : public DeviceMonitor {
 public:
  // The system's monitor; null with `error` set when udev's monitor or the wake-up cannot be had.
  static std::unique_ptr<UdevMonitor> Open(Clock& clock, std::string& error);
  // Any source; `clock` measures the timeouts (the system's: the events come in real time).
  UdevMonitor(std::unique_ptr<UdevEventSource> source, Clock& clock, std::string& error);
  ~UdevMonitor() override;
  UdevMonitor(const UdevMonitor&) = delete;
  UdevMonitor& operator=(const UdevMonitor&) = delete;

  WaitResult Wait(std::uint32_t timeoutMs, DeviceChange& change) override;
  // One write() to an eventfd: safe from a signal handler.
  void Wake() override;
  const std::string& LastError() const override { return lastError_; }

 private:
  std::unique_ptr<UdevEventSource> source_;
  Clock& clock_;
  int wakeFd_ = -1;
  std::string lastError_;
};

}  // namespace torvane::platform::uvc
