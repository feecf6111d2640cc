// Notice of video devices plugged in and unplugged, for a loop that serves cameras as they come (the
// production loop). The system tells the monitor (on Linux, udev's netlink monitor); nothing polls the
// device list.
//
//   std::unique_ptr<DeviceMonitor> monitor = ...;   // the simulator's, or platform/linux's UdevMonitor
//   DeviceChange change;
//   while (!stopping) {
//     switch (monitor->Wait(1000, change)) {
//       case DeviceMonitor::WaitResult::Changed: ... change.kind, change.devicePath, change.port ...
//       case DeviceMonitor::WaitResult::TimedOut: break;   // nothing happened within the second
//       case DeviceMonitor::WaitResult::Woken: break;      // Wake() was called: look at `stopping`
//       case DeviceMonitor::WaitResult::Failed: ...        // the monitor cannot go on
//     }
//   }
//
// A change tells that the device list is different, and which device is concerned; the caller
// enumerates again to see the device as the platform shows it.
#pragma once

#include <cstdint>
#include <string>

namespace torvane::platform {

struct DeviceChange {
  enum class Kind { Arrived, Removed };
  Kind kind = Kind::Arrived;
  std::string devicePath;  // as the platform's ReadDevicePath gives it
  std::string port;        // the USB port path, empty when unknown
};

class DeviceMonitor {
 public:
  enum class WaitResult {
    Changed,   // `change` holds the next arrival or removal
    TimedOut,  // none within the timeout
    Woken,     // Wake() ended the wait
    Failed,    // the monitor is broken (LastError() says why); later waits fail too
  };

  virtual ~DeviceMonitor() = default;

  // Waits for the next arrival or removal since the monitor was made (devices present then are not
  // reported), at most `timeoutMs` on the monitor's clock. Changes that happened while nobody waited are
  // kept and returned first, in order. One thread waits at a time.
  virtual WaitResult Wait(std::uint32_t timeoutMs, DeviceChange& change) = 0;

  // Ends the wait in progress, or the next one if none is, with Woken. Callable from any thread; the
  // system's monitors also allow it from a signal handler (Ctrl-C).
  virtual void Wake() = 0;

  virtual const std::string& LastError() const = 0;
};

}  // namespace torvane::platform
