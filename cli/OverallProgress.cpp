#include "cli/OverallProgress.h"

#include <algorithm>
#include <cmath>

namespace torvane::cli {

namespace {

using operations::Step;

// What a step of an operation takes on a bench, in milliseconds, for weighing: its waits and about a
// millisecond a request (measured on the simulated camera with -v: the programming sends 5919 requests
// and waits 11.8 s for the writes, the full verification 16399 streaming reads, the chip erase waits a
// second; the erase command's blank check reads one group in 4, the burn's one in 128).
double StepWeight(operations::Operation operation, Step step) {
  switch (step) {
    case Step::Preparation: return 260;
    case Step::Erase: return 1100;
    case Step::BlankCheck: return operation == operations::Operation::Erase ? 8200 : 260;
    case Step::Programming: return 17800;
    case Step::Verification: return 260;
    case Step::FullVerification: return 16400;
    case Step::ProtectionOn: return 50;
    case Step::Reading: return operation == operations::Operation::Export ? 32800 : 100;
    case Step::File: return 10;
  }
  return 1;
}

}  // namespace

OverallProgress::OverallProgress(operations::Operation operation, bool fullVerify) {
  double total = 0;
  for (const Step step : operations::PlannedSteps(operation, fullVerify)) total += StepWeight(operation, step);
  double start = 0;
  for (const Step step : operations::PlannedSteps(operation, fullVerify)) {
    const double size = StepWeight(operation, step) / total;
    shares_.push_back(Share{step, start, size});
    start += size;
  }
}

double OverallProgress::Done(const operations::Progress& progress) {
  const auto share = std::find_if(shares_.begin(), shares_.end(),
                                  [&](const Share& s) { return s.step == progress.step; });
  if (share == shares_.end()) return done_;  // not a step of the plan: nothing moves
  const double part = progress.total == 0 ? 1.0 : std::min(1.0, double(progress.done) / progress.total);
  // The last step's last event is the whole, whatever rounding made of the sum of the shares.
  const bool last = share + 1 == shares_.end() && part >= 1.0;
  done_ = std::max(done_, last ? 1.0 : std::min(1.0, share->start + share->size * part));
  return done_;
}

int OverallProgress::Percent() const {
  if (done_ >= 1.0) return 100;
  return std::min(99, static_cast<int>(std::floor(done_ * 100)));
}

std::optional<std::uint64_t> OverallProgress::RemainingMs(std::uint64_t elapsedMs) const {
  if (done_ < 0.01 || elapsedMs < 1000) return std::nullopt;
  if (done_ >= 1.0) return 0;
  return static_cast<std::uint64_t>(double(elapsedMs) * (1.0 - done_) / done_);
}

}  // namespace torvane::cli
