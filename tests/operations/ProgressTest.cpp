// What every operation tells as it goes, whoever shows it: its steps in the planned order, each from 0 to
// its total without going back, so that a front end's percentage only moves forward; and its ending
// steps left out when it fails.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "operations/Operations.h"
#include "rom/SampleImage.h"
#include "tests/operations/Bench.h"

namespace torvane::operations::testing {
namespace {

// Records what an operation reports and checks each progress event as it arrives. A step counts as
// begun when it differs from the previous event's step, and it must then start at 0. Within a
// step, done must never fall back. Done must never pass total, and the label must be the step's
// name.
class StepRecorder final : public ProgressObserver {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void OperationStarted(Operation operation) override { started.push_back(operation); }
  void StepProgress(const Progress& progress) override {
    // A step that comes back after another step is recorded twice, so the comparison with
    // PlannedSteps would catch it.
    if (steps.empty() || steps.back() != progress.step) {
      steps.push_back(progress.step);
      EXPECT_EQ(progress.done, 0u) << StepName(progress.step) << " begins at 0";
    } else {
      EXPECT_GE(progress.done, last.done) << StepName(progress.step) << " went back";
    }
    EXPECT_LE(progress.done, progress.total);
    EXPECT_EQ(progress.label, StepName(progress.step));
    last = progress;
    // There is one entry per event, not per step: it is true only for events that reached their
    // step's total.
    ends.push_back(progress.done == progress.total);
  }
  void Failure(const std::string& text, const OperationFailure&) override { messages.push_back(text); }

  std::vector<Operation> started;
  std::vector<Step> steps;
  std::vector<bool> ends;  // whether each event was its step's last
  std::vector<std::string> messages;
  Progress last;

  // Every step that began also ended.
  bool EveryStepEnded() const {
    std::size_t ended = 0;
    for (bool e : ends) ended += e;
    // Counts the events that reached their total against the steps that began. For example, 4
    // steps need 4 such events, so a failure in the fourth step leaves 3 against 4.
    return ended == steps.size();
  }
};

TEST(Progress, EveryOperationGoesThroughItsPlannedSteps) {
  const auto sample = rom::BuildSampleImage({});
  const rom::ImageBytes image(sample.bytes.data(), rom::kRomSize);
  // Runs all four operations on one bench, first with quick and then with full verification. Only
  // the burn's plan is given the flag.
  for (const bool full : {false, true}) {
    Bench bench;
    bench.FindCamera();
    StepRecorder burn;
    ASSERT_EQ(BurnImage(bench.context, burn, image, {.fullVerify = full}).result, 1);
    EXPECT_EQ(burn.started, std::vector<Operation>{Operation::Burn});
    EXPECT_EQ(burn.steps, PlannedSteps(Operation::Burn, full));
    EXPECT_TRUE(burn.EveryStepEnded());

    StepRecorder version;
    ASSERT_EQ(ShowFirmwareVersion(bench.context, version).result, 1);
    EXPECT_EQ(version.steps, PlannedSteps(Operation::Version));

    StepRecorder exported;
    // The file name ends in 0 or 1 from full, so the two rounds never share a file.
    const auto file = std::filesystem::temp_directory_path() / ("torvane-progress-" + std::to_string(full));
    ASSERT_EQ(ExportRomTo(bench.context, exported, file).result, 1);
    std::filesystem::remove(file);
    EXPECT_EQ(exported.steps, PlannedSteps(Operation::Export));
    EXPECT_TRUE(exported.EveryStepEnded());

    StepRecorder erase;
    ASSERT_EQ(EraseAndCheck(bench.context, erase).result, 1);
    EXPECT_EQ(erase.steps, PlannedSteps(Operation::Erase));
    EXPECT_TRUE(erase.EveryStepEnded());
  }
}

TEST(Progress, AFailedOperationEndsInTheStepThatFailed) {
  simcam::SimConfig config;
  // Request 12000 of the run is taken to fall within the programming, which the stage assertion
  // below confirms.
  config.faults.unplugAtRequest = 12000;  // during the programming
  Bench bench(config);
  bench.FindCamera();
  const auto sample = rom::BuildSampleImage({});
  StepRecorder burn;
  const BurnReport report = BurnImage(bench.context, burn, rom::ImageBytes(sample.bytes.data(), rom::kRomSize));
  ASSERT_EQ(report.result, 0);
  ASSERT_TRUE(report.failure);
  EXPECT_EQ(report.failure->stage, Stage::Programming);
  // The steps after the programming never begin, and the programming's last event stays short of
  // its total.
  EXPECT_EQ(burn.steps, (std::vector<Step>{Step::Preparation, Step::Erase, Step::BlankCheck, Step::Programming}));
  EXPECT_FALSE(burn.ends.back()) << "the programming did not end";
  EXPECT_EQ(burn.messages, std::vector<std::string>{"Check Data Failed!"});
}

}  // namespace
}  // namespace torvane::operations::testing
