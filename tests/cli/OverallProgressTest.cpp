// One percentage for a whole operation: weighed steps, forward only, 100 only at the very end.
#include <gtest/gtest.h>

#include "cli/OverallProgress.h"

namespace {

using torvane::cli::OverallProgress;
using namespace torvane::operations;

TEST(OverallProgress, EveryOperationGoesFromZeroToOneHundredWithoutGoingBack) {
  struct Case {
    Operation operation;
    bool fullVerify;
  };
  for (const Case& c : {Case{Operation::Burn, true}, Case{Operation::Burn, false}, Case{Operation::Erase, false},
                        Case{Operation::Export, false}, Case{Operation::Version, false}}) {
    OverallProgress overall(c.operation, c.fullVerify);
    const std::vector<Step> steps = PlannedSteps(c.operation, c.fullVerify);
    int last = -1;
    for (std::size_t s = 0; s < steps.size(); ++s) {
      for (std::uint32_t done = 0; done <= 8; ++done) {
        overall.Done(Progress{steps[s], done, 8, StepName(steps[s])});
        const bool end = s + 1 == steps.size() && done == 8;
        if (last < 0) {
          EXPECT_EQ(overall.Percent(), 0) << OperationName(c.operation);
        }
        EXPECT_GE(overall.Percent(), last) << OperationName(c.operation);
        EXPECT_EQ(overall.Percent() == 100, end) << OperationName(c.operation) << " step " << s << " " << done;
        last = overall.Percent();
      }
    }
  }
}

TEST(OverallProgress, StepsWeighByTheirTimeAndTheEstimateFollows) {
  OverallProgress burn(Operation::Burn, true);
  // Programming and full verification are most of a burn; the chip erase a little.
  burn.Done(Progress{Step::Programming, 0, 100, "programming"});
  EXPECT_GE(burn.Percent(), 3);
  EXPECT_LE(burn.Percent(), 10);
  EXPECT_FALSE(burn.RemainingMs(800)) << "too soon to tell";
  burn.Done(Progress{Step::FullVerification, 0, 100, "full verification"});
  const int beforeVerification = burn.Percent();
  EXPECT_GE(beforeVerification, 50);
  EXPECT_LE(beforeVerification, 60);
  // Half done after 10 s: about 10 s left.
  const auto left = burn.RemainingMs(10000);
  ASSERT_TRUE(left);
  EXPECT_NEAR(static_cast<double>(*left), 10000.0 * (100 - beforeVerification) / beforeVerification, 200);
  // An event of an earlier step (or of none in the plan) moves nothing back.
  burn.Done(Progress{Step::Erase, 0, 1, "erase"});
  burn.Done(Progress{Step::Reading, 5, 10, "reading"});
  EXPECT_EQ(burn.Percent(), beforeVerification);
  // A refusal that leaves steps out still only moves forward.
  burn.Done(Progress{Step::ProtectionOn, 0, 1, "protection on"});
  EXPECT_EQ(burn.Percent(), 99);
}

}  // namespace
