// One percentage for a whole operation, out of the events of its steps: each step of the operation's
// plan (operations::PlannedSteps) has a share of the whole by the time it takes on a bench (the
// programming and the full verification most of it, the chip erase its busy wait), and a step's events
// fill its share. The percentage only ever moves forward: 0 before the first step, 100 only when the
// last step is done; a step left out (a refusal before it) is passed over.
//
// The time left is estimated from the time so far and the share done.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "operations/Progress.h"

namespace torvane::cli {

class OverallProgress {
 public:
  OverallProgress(operations::Operation operation, bool fullVerify);

  // The share of the whole done once this event is, 0 to 1; never less than an earlier answer.
  double Done(const operations::Progress& progress);
  // The last answer of Done as a percentage, rounded down (100 only when all is done).
  int Percent() const;
  // The time left, from the time so far; nothing before one share in a hundred is done or one second
  // has gone (too little to tell).
  std::optional<std::uint64_t> RemainingMs(std::uint64_t elapsedMs) const;

 private:
  struct Share {
    operations::Step step;
    double start;  // of the whole, before the step
    double size;
  };
  std::vector<Share> shares_;
  double done_ = 0;
};

}  // namespace torvane::cli
