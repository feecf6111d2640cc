#include "operations/FlashWalk.h"
#include "operations/Internal.h"
#include "operations/Operations.h"
#include "resources/ResourceIds.h"

namespace torvane::operations {
namespace {

// The check reads one group in four: 4096 groups, the last at 131040. The bar's range ends at 6552, so
// it is full from 65520 on and stays full through the upper bank.
constexpr int kEraseBarMax = 6552;
constexpr int kEraseBarStart = 1;
constexpr std::uint32_t kEraseCheckStep = 32;
constexpr std::uint32_t kEraseCheckEnd = 131064;

}  // namespace

EraseReport EraseAndCheck(CameraContext& context, DialogControls& controls) {
  EraseReport report;
  camera::CameraLink& link = context.link;
  HighBankReset bankReset(link);
  const std::uint64_t since = context.requests.Failures();
  const auto fail = [&](const std::string& text, OperationFailure failure) {
    link.HighBankFlag = 0;
    controls.ShowFailure(text, DescribeFailure(failure));
    report.failure = std::move(failure);
    return report;
  };

  controls.SetControlText(kStatusLine, controls.LoadString(resources::kStrErasing));
  controls.SetBarRange(kBarStep, 0, kEraseBarMax);
  controls.SetBarPosition(kBarStep, kEraseBarStart);

  // The flash is identified first: an empty socket and a part the tool cannot erase are refused untouched.
  std::string text;
  if (auto refused = PrepareFlash(context, controls, false, text)) return fail(text, std::move(*refused));
  // No firmware tag is known to the workflow: the erase takes its default register.
  const std::uint64_t beforeErase = context.requests.Failures();
  flash::EraseIdentifiedFlash(flash::RomTag{}, context.flash, context.selection, controls);
  if (auto failed = EraseFailure(context, beforeErase)) return fail(message::kEraseCheckFailed, std::move(*failed));

  // A read the camera does not answer proves nothing blank: it fails the check.
  for (std::uint32_t a = 0; a < kEraseCheckEnd; a += kEraseCheckStep) {
    controls.SetBarPosition(kBarStep, static_cast<int>(a / 10));
    if (auto failed = CheckBlankGroup(context, since, a)) return fail(message::kEraseCheckFailed, std::move(*failed));
  }
  link.HighBankFlag = 0;
  report.result = 1;
  return report;
}

}  // namespace torvane::operations
