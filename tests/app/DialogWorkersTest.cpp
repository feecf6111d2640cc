// The main dialog's operation buttons on a host without a toolkit: one worker per operation, every
// effect on the interface thread, nothing else started, loaded or closed while one runs, and no
// deadlock, no freed image and no late window call when the window goes in the middle.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "app/Torvane_testDlg.h"
#include "resources/ResourceIds.h"
#include "tests/app/FakeDialogHost.h"

namespace torvane::app::testing {
namespace {

using namespace std::chrono_literals;
using namespace resources;  // control and string ids
using Kind = WindowCall::Kind;

// Text of the box the dialog shows when a click, a drop or a close is refused because an operation
// runs; several tests compare box texts against it.
const std::u16string kRunning(messages::kOperationRunning);
const std::u16string kNoDevice(messages::kNoVideoDevice);
// Buttons that any running operation must leave disabled and that must be enabled again when it
// ends; kGetRomTypeButton and kRenameButton are not here because they stay disabled throughout.
constexpr int kBlocked[] = {kGoButton,        kBrowseButton,    kEraseButton, kRomExportButton,
                            kFwVersionButton, kSetToFileButton};
// The step display that a click without a camera must hide.
constexpr int kStepDisplay[] = {kTotalBar,    kLabelEraseAndCheck, kLabelEraseOk, kLabelBurning,
                                kLabelBurnOk, kLabelVerify,        kLabelVerifyOk};

// Each test opens one dialog on a fresh FakeHost, whose interface thread is the test's own thread,
// and shares the fixture's FakeCamera across every Open in that test.
class DialogWorkers : public ::testing::Test {
 protected:
  // Resets the dialog before replacing the host, because the dialog is built on a reference to
  // *host and must not outlive it; on return the dialog's start-up has already called FindCamera
  // once.
  void Open(DialogOperations operations, Language language = Language::English) {
    dialog.reset();
    host = std::make_unique<FakeHost>(language);
    dialog = std::make_unique<CTorvane_testDlg>(*host, camera, std::move(operations));
    window = host->Open(*dialog);
    ASSERT_FALSE(window->Ended());
  }
  // Routes the dialog's destruction through the host and forgets the window, so TearDown after a
  // test that already closed it does nothing.
  void CloseWindow() {
    if (window != nullptr) host->Close(window);
    window = nullptr;
  }
  void TearDown() override { CloseWindow(); }
  // False after the host's five seconds, so a worker that never ends fails the test instead of
  // hanging it.
  bool Finished() { return host->RunUntil([&] { return !dialog->OperationRunning(); }); }

  // Members are destroyed in reverse order: dialog goes before host, and camera after both.
  FakeCamera camera;
  std::unique_ptr<FakeHost> host;
  std::unique_ptr<CTorvane_testDlg> dialog;
  // Owned by host; null once CloseWindow has run.
  FakeWindow* window = nullptr;
};

// An operation the test holds in the middle until it lets it go.
struct HeldOperation {
  std::atomic<int> runs{0};
  std::atomic<bool> started{false};
  std::promise<void> release;
  // Made from release at construction; this works only because release is declared first and
  // members initialise in declaration order.
  std::shared_future<void> released{release.get_future().share()};

  // The worker captures this, so the HeldOperation must outlive it; it blocks in released.wait()
  // until the test sets the promise, then reports success.
  WorkerOperation Make() {
    return [this](OperationContext&) {
      ++runs;
      started = true;
      released.wait();
      return true;
    };
  }
};

enum class Outcome { Succeeds, Fails, Throws };

// One row per button and result; operation points at the DialogOperations member the test
// replaces.
struct ResultCase {
  const char* name;
  int button;
  WorkerOperation DialogOperations::*operation;
  Outcome outcome;
  Language language;
  std::u16string_view interim;  // what the operation puts in the status line meanwhile
  std::u16string_view result;   // what the dialog puts there when the worker ends
  std::vector<int> ownButtons;  // disabled by the worker first, enabled again in the same order
};

// Lets gtest print a case by its name.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class OperationResults : public DialogWorkers, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(OperationResults, RunOnAWorkerAndTheStatusLineSaysHowItEnded) {
  const ResultCase& c = GetParam();
  std::atomic<int> runs{0};
  std::atomic<bool> onInterfaceThread{true};
  std::atomic<std::size_t> imageSize{0};
  // Chosen from the replaced member: BurnImage gives kStrBurning, EraseAndCheck kStrErasing,
  // anything else kStrExporting.
  const int interimId = c.operation == &DialogOperations::BurnImage   ? kStrBurning
                        : c.operation == &DialogOperations::EraseAndCheck ? kStrErasing
                                                                           : kStrExporting;
  // The host was made on this thread, so this is the thread every window call must come from.
  const std::thread::id interfaceThread = std::this_thread::get_id();
  DialogOperations operations;
  // The fake calls the controls from the worker; FakeWindow fails any call off the interface
  // thread, so these pass only if the dialog forwards them there.
  operations.*c.operation = [&, interimId](OperationContext& context) {
    ++runs;
    onInterfaceThread = std::this_thread::get_id() == interfaceThread;
    imageSize = context.romImage.size();
    context.controls.SetControlText(kStatusLine, context.controls.LoadString(interimId));
    context.controls.SetBarRange(kStepBar, 0, 100);
    context.controls.SetBarPosition(kStepBar, 100);
    // The Throws cases expect the same failed texts as the Fails ones, so a thrown exception must
    // end like a false return.
    if (c.outcome == Outcome::Throws) throw std::runtime_error("the camera went away");
    return c.outcome == Outcome::Succeeds;
  };
  Open(std::move(operations), c.language);
  // Drops the start-up calls so the recorded lists hold only what this click causes.
  window->ClearCalls();

  window->Click(c.button);
  ASSERT_TRUE(Finished());

  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(onInterfaceThread);
  EXPECT_EQ(imageSize, 131072u);
  EXPECT_EQ(camera.findCalls, 2);  // start-up, then the button
  const std::vector<WindowCall> status = window->CallsOn(kStatusLine);
  // Exactly two texts: the interim one from the operation, then the result one from the dialog.
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status[0].text, c.interim);
  EXPECT_EQ(status[1].text, c.result);
  // 100 stands unclamped because the range set just before is 0 to 100.
  EXPECT_EQ(window->BarPosition(kStepBar), 100);

  // Keeps only enable calls on the case's own buttons, in the order they came.
  std::vector<WindowCall> ownEnables;
  for (const WindowCall& call : window->Calls()) {
    if (call.kind == Kind::Enable && std::ranges::count(c.ownButtons, call.id) != 0) ownEnables.push_back(call);
  }
  // Each own button disabled (0) in the case's order, then each enabled (1) in the same order; for
  // Burn that is Go, Browse, Go, Browse.
  std::vector<WindowCall> expected;
  for (int enable : {0, 1}) {
    for (int id : c.ownButtons) expected.push_back({Kind::Enable, id, enable});
  }
  EXPECT_EQ(ownEnables, expected);
  for (int id : kBlocked) EXPECT_TRUE(window->IsControlEnabled(id)) << id;
  EXPECT_TRUE(host->boxes.empty());
}

// The Chinese rows check that both texts come from that language's strings; each test is named
// after its case.
INSTANTIATE_TEST_SUITE_P(
    DialogWorkers, OperationResults,
    ::testing::Values(
        ResultCase{"BurnSucceeds", kGoButton, &DialogOperations::BurnImage, Outcome::Succeeds, Language::English,
                   u"Burning...", u"Burn Successes!", {kGoButton, kBrowseButton}},
        ResultCase{"BurnFails", kGoButton, &DialogOperations::BurnImage, Outcome::Fails, Language::English,
                   u"Burning...", u"Burn Failed!", {kGoButton, kBrowseButton}},
        ResultCase{"BurnThrowsInChinese", kGoButton, &DialogOperations::BurnImage, Outcome::Throws,
                   Language::Chinese, u"烧录中...", u"烧录失败！", {kGoButton, kBrowseButton}},
        ResultCase{"EraseSucceeds", kEraseButton, &DialogOperations::EraseAndCheck, Outcome::Succeeds,
                   Language::English, u"Erasing...", u"Flash Erase Successes!", {kEraseButton}},
        ResultCase{"EraseFailsInChinese", kEraseButton, &DialogOperations::EraseAndCheck, Outcome::Fails,
                   Language::Chinese, u"擦除中...", u"擦除失败！", {kEraseButton}},
        ResultCase{"ExportSucceeds", kRomExportButton, &DialogOperations::ExportRom, Outcome::Succeeds,
                   Language::English, u"Exporting...", u"Export Rom Successes!", {kRomExportButton}},
        ResultCase{"ExportThrows", kRomExportButton, &DialogOperations::ExportRom, Outcome::Throws,
                   Language::English, u"Exporting...", u"Export Failed!", {kRomExportButton}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DialogWorkers, WhileOneRunsNothingElseStartsNothingIsLoadedAndTheDialogDoesNotClose) {
  HeldOperation burn;
  std::atomic<int> erases{0};
  std::atomic<int> exports{0};
  int versions = 0;
  DialogOperations operations;
  operations.BurnImage = burn.Make();
  operations.EraseAndCheck = [&](OperationContext&) { return ++erases > 0; };
  operations.ExportRom = [&](OperationContext&) { return ++exports > 0; };
  operations.ShowFirmwareVersion = [&](operations::DialogControls&) { ++versions; };
  Open(std::move(operations));
  // A control that was already disabled before the run is not enabled by its end.
  window->EnableControl(kSetToFileButton, false);

  window->Click(kGoButton);
  // Once the worker is inside the held operation, every blocked button must already be disabled.
  ASSERT_TRUE(host->RunUntil([&] { return burn.started.load(); }));
  for (int id : kBlocked) EXPECT_FALSE(window->IsControlEnabled(id)) << id;

  // Buttons whose clicks slip through do nothing (Browse and SetToFile would open or write files).
  for (int id : kBlocked) window->Click(id);
  EXPECT_EQ(host->fileDialogs, 0);
  EXPECT_TRUE(host->boxes.empty());
  // A drop and every way of closing are refused, and say why.
  dialog->RouteDropFiles({u"/nowhere/other.src"});
  // The drop, OK and Cancel each give one refusal box, three in all.
  window->Click(kIdOk);
  window->Click(kIdCancel);
  EXPECT_EQ(host->BoxTexts(), std::vector<std::u16string>(3, kRunning));
  EXPECT_FALSE(window->Ended());
  // The dropped file was not loaded: the path edit stays empty.
  EXPECT_EQ(window->ControlText(kRomPathEdit), u"");

  burn.release.set_value();
  ASSERT_TRUE(Finished());
  EXPECT_EQ(burn.runs, 1);
  EXPECT_EQ(erases, 0);
  EXPECT_EQ(exports, 0);
  EXPECT_EQ(versions, 0);
  // kSetToFileButton is left out because it was disabled before the run and must stay so.
  for (int id : {kGoButton, kBrowseButton, kEraseButton, kRomExportButton, kFwVersionButton}) {
    EXPECT_TRUE(window->IsControlEnabled(id)) << id;
  }
  EXPECT_FALSE(window->IsControlEnabled(kSetToFileButton));
  EXPECT_FALSE(window->IsControlEnabled(kGetRomTypeButton));  // never enabled
  EXPECT_FALSE(window->IsControlEnabled(kRenameButton));

  // Once it has ended, the dialog closes again.
  window->Click(kIdCancel);
  EXPECT_EQ(window->EndResult(), kIdCancel);
}

TEST_F(DialogWorkers, AWorkersMessageBoxIsShownOnTheInterfaceThreadAndHoldsOnlyThatWorker) {
  std::atomic<bool> pastTheBox{false};
  DialogOperations operations;
  operations.EraseAndCheck = [&](OperationContext& context) {
    context.controls.ShowMessage("Check Flash Erase Failed!");
    pastTheBox = true;
    return false;
  };
  Open(std::move(operations));
  // Runs on the interface thread while each box is open; the refusal box is skipped. After 30 ms
  // the worker must still be waiting in ShowMessage, and the Cancel click made here gives the
  // second box.
  host->whileBoxOpen = [&](const ShownBox& box) {
    if (box.text == kRunning) return;
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(pastTheBox);
    // The dialog still answers meanwhile.
    window->Click(kIdCancel);
  };

  window->Click(kEraseButton);
  ASSERT_TRUE(Finished());
  EXPECT_TRUE(pastTheBox);
  // The worker's box first, then the refusal from the click made while it was open.
  ASSERT_EQ(host->boxes.size(), 2u);
  EXPECT_EQ(host->boxes[0].text, u"Check Flash Erase Failed!");
  EXPECT_EQ(host->boxes[1].text, kRunning);
  // The worker returned false, so the status line shows the erase failure.
  EXPECT_EQ(window->ControlText(kStatusLine), u"Flash Erase Failed!");
}

TEST_F(DialogWorkers, DestroyingTheWindowWithABoxPendingEndsTheWaitBeforeTheImageGoes) {
  std::atomic<bool> sawCancel{false};
  std::atomic<std::uint64_t> imageSum{0};
  DialogOperations operations;
  operations.BurnImage = [&](OperationContext& context) {
    context.controls.ShowMessage("Verify failed at 0x00100");
    sawCancel = context.cancelled();
    imageSum = std::accumulate(context.romImage.begin(), context.romImage.end(), std::uint64_t{0});
    return false;
  };
  Open(std::move(operations));

  window->Click(kGoButton);
  // Waits without running anything, so the worker stays blocked in ShowMessage when the window
  // goes.
  ASSERT_TRUE(host->WaitForPending(1));  // the box, never shown
  CloseWindow();  // no posted call runs: the worker must not wait for the box

  // By the time CloseWindow returns, the worker has already seen the cancel and has ended.
  EXPECT_TRUE(sawCancel);
  // 131072 bytes of 0xFF sum to 131072 × 255 = 33423360.
  EXPECT_EQ(imageSum, 131072u * 0xFF);  // the image was still there when the worker read it
  EXPECT_EQ(dialog->RomImage, nullptr);
  EXPECT_FALSE(dialog->OperationRunning());
  host->RunPosted();  // the box and the worker's last calls find no window and do nothing
  EXPECT_TRUE(host->boxes.empty());
}

TEST_F(DialogWorkers, DestroyingTheWindowMidOperationStopsALongOneBetweenTwoUnitsOfWork) {
  std::atomic<bool> started{false};
  std::atomic<int> units{0};
  DialogOperations operations;
  operations.ExportRom = [&](OperationContext& context) {
    started = true;
    // One cancel check per unit; a million units of 100 µs would take about 100 s, far beyond any
    // wait here.
    for (; units < 1000000; ++units) {
      if (context.cancelled()) return false;
      context.controls.SetBarPosition(kStepBar, units % 100);
      std::this_thread::sleep_for(100us);
    }
    return true;
  };
  Open(std::move(operations));

  window->Click(kRomExportButton);
  // More than ten units makes sure the close comes in the middle of the loop.
  ASSERT_TRUE(host->RunUntil([&] { return started && units > 10; }));
  CloseWindow();

  EXPECT_LT(units, 1000000);
  EXPECT_FALSE(dialog->OperationRunning());
  host->RunPosted();  // posted while the window went: they find no window
  EXPECT_TRUE(host->boxes.empty());
}

TEST_F(DialogWorkers, WithoutACameraAButtonHidesTheStepDisplayStartsNothingAndSaysSo) {
  for (int button : {kGoButton, kEraseButton, kRomExportButton}) {
    SCOPED_TRACE(button);
    std::atomic<int> runs{0};
    const WorkerOperation count = [&](OperationContext&) { return ++runs > 0; };
    // The same counting operation fills the first three members and the rest stay empty, so any
    // start would show up in runs.
    Open({count, count, count, {}, {}});
    // Shown first, so the test can see the click hide them.
    for (int id : kStepDisplay) window->ShowControl(id, true);
    // Set after Open, so start-up finds the camera and only the click finds none.
    camera.present = false;

    window->Click(button);
    host->RunPosted();

    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(dialog->OperationRunning());
    for (int id : kStepDisplay) EXPECT_FALSE(window->IsControlVisible(id)) << id;
    for (int id : kBlocked) EXPECT_TRUE(window->IsControlEnabled(id)) << id;
    EXPECT_EQ(window->ControlText(kStatusLine), u"No Task is Running...");
    EXPECT_EQ(host->BoxTexts(), std::vector<std::u16string>{kNoDevice});
    // Closes and restores the camera so the next button starts like the first.
    CloseWindow();
    camera.present = true;
  }
}

TEST_F(DialogWorkers, AnOperationNotYetBuiltSaysSoAndTouchesNothing) {
  const struct {
    void (CTorvane_testDlg::*handler)();
    std::u16string_view text;
  } cases[] = {
      {&CTorvane_testDlg::OnBnClickedGo, u"Burning is not built into this program yet."},
      {&CTorvane_testDlg::OnBnClickedEraseSf, u"Erasing is not built into this program yet."},
      {&CTorvane_testDlg::OnBnClickedRomExport, u"Exporting is not built into this program yet."},
      {&CTorvane_testDlg::ShowFirmwareVersion, u"Reading the firmware version is not built into this program yet."},
      {&CTorvane_testDlg::QueryRomType, u"The ROM type query is not built into this program yet."},
  };
  // Every operation is empty; each handler is called directly rather than through a click.
  Open({});
  window->ClearCalls();
  for (const auto& c : cases) ((*dialog).*c.handler)();
  std::vector<std::u16string> expected;
  for (const auto& c : cases) expected.emplace_back(c.text);
  EXPECT_EQ(host->BoxTexts(), expected);
  EXPECT_EQ(camera.findCalls, 1);  // start-up only
  // Not a single window call since ClearCalls.
  EXPECT_TRUE(window->Calls().empty());
  EXPECT_FALSE(dialog->OperationRunning());
}

}  // namespace
}  // namespace torvane::app::testing
