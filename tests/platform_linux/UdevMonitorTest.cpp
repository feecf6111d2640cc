// The udev monitor's wait: events from a source of the test's (a pipe that polls readable while events
// are queued), the wake-up, the timeout; and the system's own monitor started for real.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <thread>

#include "platform/linux/UdevMonitor.h"

namespace torvane::platform::uvc {
namespace {

using WaitResult = DeviceMonitor::WaitResult;

// Each pushed event writes one byte to the pipe, so the read end polls readable exactly while
// events are queued. Receive consumes one byte per event.
class PipeSource final : public UdevEventSource {
 public:
  // The ends are non-blocking, so a Receive on an empty pipe returns false at once instead of
  // waiting.
  PipeSource() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
  ~PipeSource() override {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void Push(UdevEvent event) {
    events_.push_back(std::move(event));
    EXPECT_EQ(::write(fds_[1], "e", 1), 1);
  }
  void Hang() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  int Fd() const override { return fds_[0]; }
  bool Receive(UdevEvent& event) override {
    char byte = 0;
    // Receive fails on end-of-file, on an empty pipe, or when a byte arrives with no queued event.
    if (::read(fds_[0], &byte, 1) != 1 || events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
  }

 private:
  int fds_[2] = {-1, -1};
  std::deque<UdevEvent> events_;
};

// A USB interface on port 1-2.3, config 1, interface 0.
const std::string kInterface = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/1-2.3:1.0";

struct Rig {
  Rig() {
    auto owned = std::make_unique<PipeSource>();
    // The raw pointer stays usable after ownership moves into the monitor, for as long as the
    // monitor lives.
    source = owned.get();
    std::string error;
    monitor = std::make_unique<UdevMonitor>(std::move(owned), clock, error);
    EXPECT_EQ(error, "");
  }
  SystemClock clock;
  PipeSource* source = nullptr;
  std::unique_ptr<UdevMonitor> monitor;
};

TEST(UdevMonitor, OnlyVideoNodesComingAndGoingAreChanges) {
  Rig rig;
  // Of these five events, the monitor reports only the add of /dev/video0 and the remove of
  // /dev/video12. The change action, the subdevice node and the event without a device node are
  // passed over.
  rig.source->Push({"change", "/dev/video0", kInterface + "/video4linux/video0"});
  rig.source->Push({"add", "/dev/v4l-subdev0", kInterface + "/v4l-subdev0"});
  rig.source->Push({"add", "", kInterface + "/video4linux/video0"});
  rig.source->Push({"add", "/dev/video0", kInterface + "/video4linux/video0"});
  rig.source->Push({"remove", "/dev/video12", "/devices/platform/vivid.0/video4linux/video12"});
  DeviceChange change;
  ASSERT_EQ(rig.monitor->Wait(1000, change), WaitResult::Changed);
  EXPECT_EQ(change.kind, DeviceChange::Kind::Arrived);
  EXPECT_EQ(change.devicePath, "/dev/video0");
  EXPECT_EQ(change.port, "1-2.3");
  ASSERT_EQ(rig.monitor->Wait(1000, change), WaitResult::Changed);
  EXPECT_EQ(change.kind, DeviceChange::Kind::Removed);
  EXPECT_EQ(change.devicePath, "/dev/video12");
  // The removed node's path is not under USB, so its port is empty.
  EXPECT_EQ(change.port, "");
  EXPECT_EQ(rig.monitor->Wait(20, change), WaitResult::TimedOut);
}

TEST(UdevMonitor, WakeEndsTheWaitAndLeavesEventsForTheNext) {
  Rig rig;
  DeviceChange change;
  // Wake is called from another thread while the main thread is inside a long Wait.
  std::thread waker([&rig] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rig.monitor->Wake();
  });
  EXPECT_EQ(rig.monitor->Wait(60000, change), WaitResult::Woken);
  waker.join();

  // The wake is pending before the event arrives. The next Wait reports Woken, and the event stays
  // queued for the Wait after it.
  rig.monitor->Wake();
  rig.source->Push({"add", "/dev/video2", kInterface + "/video4linux/video2"});
  EXPECT_EQ(rig.monitor->Wait(1000, change), WaitResult::Woken);
  EXPECT_EQ(rig.monitor->Wait(1000, change), WaitResult::Changed);  // woken once only, the event kept
  EXPECT_EQ(change.devicePath, "/dev/video2");
}

TEST(UdevMonitor, ClosedSourceFails) {
  Rig rig;
  // Closing the write end makes the monitor's source report end-of-file.
  rig.source->Hang();
  DeviceChange change;
  EXPECT_EQ(rig.monitor->Wait(1000, change), WaitResult::Failed);
  EXPECT_EQ(rig.monitor->LastError(), "udev's monitor closed");
}

TEST(UdevMonitor, SystemMonitorStartsAndWaits) {
  // udev's netlink monitor can be opened by anyone; no camera comes or goes on a build machine.
  SystemClock clock;
  std::string error;
  const auto monitor = UdevMonitor::Open(clock, error);
  ASSERT_NE(monitor, nullptr) << error;
  DeviceChange change;
  EXPECT_EQ(monitor->Wait(10, change), WaitResult::TimedOut);
  monitor->Wake();
  EXPECT_EQ(monitor->Wait(10000, change), WaitResult::Woken);
}

}  // namespace
}  // namespace torvane::platform::uvc
