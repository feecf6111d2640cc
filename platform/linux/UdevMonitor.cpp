/*
 * Turns libudev's video4linux events into DeviceChange notices for a caller that waits with a
 * timeout. OpenLibudevSource builds the receiving monitor, and LibudevSource copies each event's
 * action, node and sysfs path out of libudev. ToDeviceChange keeps only the add and remove events
 * of /dev/videoN nodes and derives their USB port. UdevMonitor::Wait polls the source's descriptor
 * together with an eventfd that Wake() writes, and reaches the events only through
 * UdevEventSource, so any source with a pollable descriptor can feed it.
 */
#include "platform/linux/UdevMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/linux/SystemErrorText.h"
#include "platform/linux/UsbSysfs.h"
#include "platform/linux/UvcPlatform.h"

namespace torvane::platform::uvc {

namespace {

// Owns one reference to the udev context and one to its monitor, released in the destructor with
// the monitor first. Copying is deleted so that the two references are released only once.
class LibudevSource final : public UdevEventSource {
 public:
  LibudevSource(udev* context, udev_monitor* monitor) : udev_(context), monitor_(monitor) {}
  ~LibudevSource() override {
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
  }
  LibudevSource(const LibudevSource&) = delete;
  LibudevSource& operator=(const LibudevSource&) = delete;

  int Fd() const override { return udev_monitor_get_fd(monitor_); }

  bool Receive(UdevEvent& event) override {
    udev_device* device = udev_monitor_receive_device(monitor_);  // the socket does not block
    if (device == nullptr) return false;
    // Null fields become empty strings, since a std::string cannot be built from a null pointer; a
    // remove may carry no node, for example.
    const auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
    event.action = text(udev_device_get_action(device));
    event.devnode = text(udev_device_get_devnode(device));
    event.devpath = text(udev_device_get_devpath(device));
    // The three strings are copied out before this unref, because they belong to the device it may
    // free.
    udev_device_unref(device);
    return true;
  }

 private:
  udev* udev_;
  udev_monitor* monitor_;
};

// "/dev/video12": a video node; /dev/v4l-subdev0, /dev/vbi0, /dev/radio0 are none of ours.
bool IsVideoNode(std::string_view devnode) {
  // The node must sit directly in kDevDirectory, and the rest of the name must pass
  // VideoNodeNumber ("video" and digits only), so a deeper path or a subdevice name fails.
  const std::string dev = std::string(kDevDirectory) + "/";
  return devnode.starts_with(dev) && VideoNodeNumber(devnode.substr(dev.size())).has_value();
}

}  // namespace

// Each failure releases what was already made before returning null, so nothing is left open.
// errno is read for the message right after the libudev call that failed.
std::unique_ptr<UdevEventSource> OpenLibudevSource(std::string& error) {
  udev* context = udev_new();
  if (context == nullptr) {
    error = "cannot start udev (" + SystemErrorText(errno) + ")";
    return nullptr;
  }
  // "udev": events after udev has made the node and set its permissions, not the kernel's raw ones.
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (monitor == nullptr) {
    error = "cannot open udev's monitor (" + SystemErrorText(errno) + ")";
    udev_unref(context);
    return nullptr;
  }
  // The subsystem filter is installed before receiving is enabled. A failure of either ends the
  // open with the same message.
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    error = "cannot listen to udev's monitor (" + SystemErrorText(errno) + ")";
    udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_unique<LibudevSource>(context, monitor);
}

// An "add" of /dev/video2 with devpath ".../1-2.3/1-2.3:1.0/video4linux/video2" gives Arrived,
// devicePath "/dev/video2" and port "1-2.3". A "change", or an event for /dev/v4l-subdev0, returns
// false and leaves `change` untouched. The port is empty when the path shows no USB interface
// below its device.
bool ToDeviceChange(const UdevEvent& event, DeviceChange& change) {
  if (event.action != "add" && event.action != "remove") return false;
  if (!IsVideoNode(event.devnode)) return false;
  change.kind = event.action == "add" ? DeviceChange::Kind::Arrived : DeviceChange::Kind::Removed;
  change.devicePath = event.devnode;
  change.port = UsbPortFromSysfsPath(event.devpath);
  return true;
}

// `error` must come in empty: the constructor writes it only when the eventfd cannot be made, and
// any text found in it afterwards makes Open return null.
std::unique_ptr<UdevMonitor> UdevMonitor::Open(Clock& clock, std::string& error) {
  auto source = OpenLibudevSource(error);
  if (!source) return nullptr;
  auto monitor = std::make_unique<UdevMonitor>(std::move(source), clock, error);
  if (!error.empty()) return nullptr;
  return monitor;
}

UdevMonitor::UdevMonitor(std::unique_ptr<UdevEventSource> source, Clock& clock, std::string& error)
    : source_(std::move(source)), clock_(clock), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Both the caller's `error` and LastError get the text, and Wait on such a monitor fails at
  // once.
  if (wakeFd_ < 0) error = lastError_ = "cannot make the monitor's wake-up (" + SystemErrorText(errno) + ")";
}

UdevMonitor::~UdevMonitor() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Loops until it can return Woken, Changed, Failed or TimedOut. Ignored events are read and
// dropped without ending the wait, and each pass takes the time left from the clock: with
// timeoutMs 1000 and an ignored event at 300 ms, the next poll waits about 700 ms.
DeviceMonitor::WaitResult UdevMonitor::Wait(std::uint32_t timeoutMs, DeviceChange& change) {
  if (wakeFd_ < 0) return WaitResult::Failed;
  const std::uint64_t deadline = clock_.NowMs() + timeoutMs;
  for (;;) {
    const std::uint64_t now = clock_.NowMs();
    // A deadline already passed gives 0, so poll only checks the descriptors and returns at once.
    const std::uint64_t remaining = deadline > now ? deadline - now : 0;
    pollfd fds[2] = {{source_->Fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // poll takes an int of milliseconds; a longer remainder waits INT_MAX, then the loop
    // recomputes it.
    const int ready = ::poll(fds, 2, static_cast<int>(remaining > INT_MAX ? INT_MAX : remaining));
    if (ready < 0) {
      if (errno == EINTR) continue;  // a signal whose handler, if it wants the wait ended, calls Wake()
      lastError_ = "waiting for udev's monitor failed (" + SystemErrorText(errno) + ")";
      return WaitResult::Failed;
    }
    // A wake-up first, so that Ctrl-C is not held up by a burst of events (they wait for the next call).
    if ((fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      // Reading an eventfd returns its count and resets it to zero. Several Wake() calls before
      // one wait therefore give a single Woken, and the next Wait blocks again.
      [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);  // resets the counter
      return WaitResult::Woken;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      UdevEvent event;
      // When Receive fails or the event is of no concern, the loop goes round with the time that
      // is left.
      if (source_->Receive(event) && ToDeviceChange(event, change)) return WaitResult::Changed;
      continue;
    }
    // Checked only when no event is readable, so events still queued are delivered before the
    // closure is reported.
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      lastError_ = "udev's monitor closed";
      return WaitResult::Failed;
    }
    // Ends only when poll itself timed out and the clock agrees that the deadline has passed. A
    // poll that returns early by the clock's measure goes round again for the rest of the time.
    if (ready == 0 && clock_.NowMs() >= deadline) return WaitResult::TimedOut;
  }
}

void UdevMonitor::Wake() {
  // Each write adds one to the eventfd's counter and makes it readable. The result is ignored: a
  // counter that is already nonzero leaves the descriptor readable anyway.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

}  // namespace torvane::platform::uvc
