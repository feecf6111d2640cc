// The worker channel: a worker's window calls run on the interface thread in the order made and only
// while the window lives; a worker's message box holds that worker until it is dismissed, and closing
// the channel ends the wait whether or not the box was ever shown.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/OperationControls.h"
#include "resources/ResourceIds.h"
#include "tests/app/FakeDialogHost.h"

namespace torvane::app::testing {
namespace {

using namespace std::chrono_literals;
using resources::kStatusLine;
using resources::kStepBar;
using resources::Language;

// True when `condition` comes to hold within `limit` (polled): used to show that something does NOT
// happen while it must not, and to wait for a worker without a fixed sleep.
template <typename Condition>
bool HoldsWithin(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class Channel : public ::testing::Test {
 protected:
  FakeHost host;
  CAboutDlg dialog{host};  // receives the window's notifications; none matter here
  std::unique_ptr<FakeWindow> window = std::make_unique<FakeWindow>(
      resources::MainDialogTemplate(Language::English), dialog, std::this_thread::get_id());
  std::shared_ptr<WorkerChannel> channel = std::make_shared<WorkerChannel>(host, *window);
  WorkerControls controls{channel, Language::English};
};

TEST_F(Channel, CallsRunOnTheInterfaceThreadInTheOrderTheWorkerMadeThem) {
  constexpr std::size_t kCalls = 2000;
  std::atomic<bool> done{false};
  // The interface thread runs the queue while the worker is still filling it.
  std::thread worker([&] {
    controls.SetBarRange(kStepBar, 0, static_cast<int>(kCalls));
    for (std::size_t i = 0; i < kCalls; ++i) controls.SetBarPosition(kStepBar, static_cast<int>(i));
    controls.SetControlText(kStatusLine, "Done");
    done = true;
  });
  ASSERT_TRUE(host.RunUntil([&] { return done && host.PendingPosts() == 0; }));
  worker.join();

  const std::vector<WindowCall> calls = window->CallsOn(kStepBar);
  ASSERT_EQ(calls.size(), kCalls + 1u);
  EXPECT_EQ(calls[0], (WindowCall{WindowCall::Kind::Range, kStepBar, 0, static_cast<int>(kCalls)}));
  for (std::size_t i = 0; i < kCalls; ++i) ASSERT_EQ(calls[i + 1].a, static_cast<int>(i)) << "call " << i + 1;
  EXPECT_EQ(window->ControlText(kStatusLine), u"Done");
  EXPECT_EQ(window->Calls().back().id, kStatusLine);  // the last call made is the last one run
}

TEST_F(Channel, AfterCloseNothingReachesTheWindowNotEvenCallsPostedBefore) {
  std::thread([&] { controls.SetControlText(kStatusLine, "posted before the close"); }).join();
  channel->Close();
  window.reset();  // a call that still reached the window would touch freed memory
  std::thread([&] {
    controls.SetControlText(kStatusLine, "posted after the close");
    controls.ShowMessage("a box after the close returns at once");
  }).join();

  EXPECT_TRUE(channel->Cancelled());
  EXPECT_EQ(host.RunPosted(), 3);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Channel, AWorkerIsHeldByEachOfItsBoxesUntilThatBoxIsDismissed) {
  std::atomic<int> boxesReturned{0};
  std::thread worker([&] {
    controls.ShowMessage("Flash write protection is on");
    ++boxesReturned;
    // A second box is not let through by the first one's dismissal.
    controls.ShowCaptionedMessage("V2.1", "Get F/W Version");
    ++boxesReturned;
  });
  host.whileBoxOpen = [&](const ShownBox&) {
    const int shownBefore = static_cast<int>(host.boxes.size()) - 1;
    EXPECT_FALSE(HoldsWithin([&] { return boxesReturned > shownBefore; }, 50ms)) << "box " << shownBefore + 1;
  };
  ASSERT_TRUE(host.RunUntil([&] { return boxesReturned == 2; }));
  worker.join();

  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, u"Flash write protection is on");
  EXPECT_EQ(host.boxes[0].caption, std::nullopt);
  EXPECT_EQ(host.boxes[1].caption, u"Get F/W Version");
  EXPECT_FALSE(channel->Cancelled());
}

TEST_F(Channel, ClosingEndsTheWaitForABoxThatWasNeverShown) {
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    controls.ShowMessage("Verify failed at 0x00100");
    returned = true;
  });
  ASSERT_TRUE(host.WaitForPending(1));  // the box waits in the queue
  EXPECT_FALSE(HoldsWithin([&] { return returned.load(); }, 20ms));

  channel->Close();  // on the interface thread, without running the queue: must not deadlock
  worker.join();
  EXPECT_TRUE(returned);

  window.reset();
  EXPECT_EQ(host.RunPosted(), 1);
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
}  // namespace torvane::app::testing
