#include "operations/FlashWalk.h"
#include "operations/Internal.h"
#include "operations/Operations.h"

namespace torvane::operations {
namespace {

// The check reads one group in four: 4096 groups, the last at 131040.
constexpr std::uint32_t kEraseCheckStep = 32;
constexpr std::uint32_t kEraseCheckEnd = 131064;

}  // namespace

EraseReport EraseAndCheck(CameraContext& context, ProgressObserver& observer) {
  EraseReport report;
  camera::CameraLink& link = context.link;
  HighBankReset bankReset(link);
  const std::uint64_t since = context.requests.Failures();
  const std::uint64_t requestsBefore = context.requests.Requests();
  const auto finish = [&] {
    FinishReport(report, context, requestsBefore);
    return report;
  };
  const auto fail = [&](const std::string& text, OperationFailure failure) {
    link.HighBankFlag = 0;
    observer.Failure(text, failure);
    report.message = text;
    report.failure = std::move(failure);
    return finish();
  };

  observer.OperationStarted(Operation::Erase);

  // The flash is identified first: an empty socket and a part the tool cannot erase are refused untouched.
  std::string text;
  if (auto failed = PrepareAndErase(context, observer, false, text)) return fail(text, std::move(*failed));

  // A read the camera does not answer proves nothing blank: it fails the check.
  for (std::uint32_t a = 0; a < kEraseCheckEnd; a += kEraseCheckStep) {
    Report(observer, Step::BlankCheck, a, kEraseCheckEnd);
    if (auto failed = CheckBlankGroup(context, since, a)) return fail(message::kEraseCheckFailed, std::move(*failed));
  }
  Report(observer, Step::BlankCheck, kEraseCheckEnd, kEraseCheckEnd);
  link.HighBankFlag = 0;
  report.result = 1;
  return finish();
}

}  // namespace torvane::operations
