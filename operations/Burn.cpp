#include <algorithm>
#include <cstdio>
#include <vector>

#include "operations/FlashWalk.h"
#include "operations/Internal.h"
#include "operations/Operations.h"

namespace torvane::operations {
namespace {

constexpr std::array<std::uint8_t, 4> kSignature{0x56, 0x49, 0x39, 0x52};  // "VI9R"

// The blank check and the verification read one group in 128: 127 groups, the last at 129024.
constexpr std::uint32_t kSampleStep = 1024;
constexpr std::uint32_t kSampleEnd = 130046;
// Programming covers every group up to 0x1FFF0; the group at 0x1FFF8 is never programmed.
constexpr std::uint32_t kProgramEnd = 131062;

// The full verification compares everything the burn programs, in pieces of 8 KiB (one read request and
// a run of fetches each), telling its progress between pieces.
constexpr std::uint32_t kFullVerifyEnd = 0x1FFF8;
constexpr std::uint32_t kFullVerifyPiece = 0x2000;

bool AllBlank(ImageBytes image, std::uint32_t address) {
  return std::all_of(image.begin() + address, image.begin() + address + kGroupSize,
                     [](std::uint8_t b) { return b == 0xFF; });
}

// Leaves the back end's read bank as every later window read expects it: the low bank.
class ReadBankReset {
 public:
  explicit ReadBankReset(camera::Backend& backend) : backend_(backend) {}
  ~ReadBankReset() { backend_.ReadHighBank = false; }
  ReadBankReset(const ReadBankReset&) = delete;
  ReadBankReset& operator=(const ReadBankReset&) = delete;

 private:
  camera::Backend& backend_;
};

// Whether a difference in the very first group may mean that the flash is smaller than the image and
// wrapped around: only when the part's size is not known to be the whole image.
bool SizeInDoubt(const flash::FlashSelection& selection) {
  return selection.part == nullptr || selection.part->sizeBytes < kFlashSize;
}

OperationFailure Differs(Stage stage, std::uint32_t address, std::span<const std::uint8_t> expected,
                         std::span<const std::uint8_t> found) {
  OperationFailure f;
  f.stage = stage;
  f.cause = Cause::FlashDiffers;
  f.address = address;
  f.expected.assign(expected.begin(), expected.end());
  f.found.assign(found.begin(), found.end());
  f.partlyWritten = true;
  return f;
}


// Reads back every group below 0x1FFF8 through the back end (open since write protection was switched
// off) and compares it with the image. The read bank is chosen explicitly for each half rather than left
// to the transfer's own switch at the end of the low bank. A group that differs is read once more on its
// own: a read glitch on the way is not a flash that differs; a second difference is.
std::optional<OperationFailure> FullVerify(CameraContext& context, ProgressObserver& observer, ImageBytes image,
                                           std::uint64_t since, std::string& text) {
  camera::Backend& backend = context.backend;
  ReadBankReset bankReset(backend);
  Report(observer, Step::FullVerification, 0, kFullVerifyEnd);
  std::vector<std::uint8_t> piece(kFullVerifyPiece);
  for (std::uint32_t a = 0; a < kFullVerifyEnd; a += kFullVerifyPiece) {
    const std::uint32_t length = std::min(kFullVerifyPiece, kFullVerifyEnd - a);
    const std::span<std::uint8_t> bytes(piece.data(), length);
    if (!StreamRead(backend, a, bytes)) {
      text = AtAddress("Read Flash Failed", a);
      OperationFailure f = RequestFailure(context, since, Stage::Verification, a);
      f.partlyWritten = true;
      return f;
    }
    for (std::uint32_t g = 0; g < length; g += kGroupSize) {
      const auto expected = image.subspan(a + g, kGroupSize);
      if (std::equal(expected.begin(), expected.end(), bytes.begin() + g)) continue;
      Group again{};
      if (!StreamRead(backend, a + g, again)) {
        text = AtAddress("Read Flash Failed", a + g);
        OperationFailure f = RequestFailure(context, since, Stage::Verification, a + g);
        f.partlyWritten = true;
        return f;
      }
      const auto [got, want] = std::mismatch(again.begin(), again.end(), expected.begin());
      if (got == again.end()) continue;  // the first read was glitched; the flash is right
      const std::uint32_t at = a + g + static_cast<std::uint32_t>(got - again.begin());
      text = at < kGroupSize && SizeInDoubt(context.selection) ? std::string(message::kFlashTooSmall)
                                                                : AtAddress("Check Data Failed", at);
      return Differs(Stage::Verification, at, expected, again);  // the first byte that differs, and its group
    }
    Report(observer, Step::FullVerification, a + length, kFullVerifyEnd);
  }
  return std::nullopt;
}

// Why the burn or the erase refuses the flash it found, before anything in it changes; nothing when it
// goes on. `text` receives the message.
std::optional<OperationFailure> Refusal(const CameraContext& context, std::uint64_t since,
                                        const flash::FlashSelection& selection, bool requestsTaken,
                                        bool needsWholeImage, std::string& text) {
  if (!requestsTaken) {
    // The identification's answers mean nothing when its requests failed.
    text = message::kDisableProtectFailed;
    return RequestFailure(context, since, Stage::Identification);
  }
  OperationFailure f;
  f.stage = Stage::Identification;
  if (!selection.flashAnswered) {
    text = message::kNoFlash;
    f.cause = Cause::NoFlash;
    return f;
  }
  if (selection.part == nullptr) return std::nullopt;  // an unknown part that answers goes on
  f.part = flash::DescribePart(*selection.part);
  if (!selection.part->unsupported.empty()) {
    text = message::kUnsupportedFlash;
    f.cause = Cause::UnsupportedFlash;
    f.part += ": " + std::string(selection.part->unsupported);
    return f;
  }
  if (needsWholeImage && selection.part->sizeBytes != 0 && selection.part->sizeBytes < kFlashSize) {
    text = message::kFlashTooSmall;
    f.cause = Cause::FlashTooSmall;
    return f;
  }
  return std::nullopt;
}

// Why switching protection off failed: a busy wait that did not see the flash ready, or a request.
OperationFailure ProtectionOffFailure(const CameraContext& context, std::uint64_t since) {
  if (context.flash.LastBusyWait() == flash::BusyWait::TimedOut) {
    OperationFailure f;
    f.stage = Stage::ProtectionOff;
    f.cause = Cause::BusyTimeout;
    return f;
  }
  return RequestFailure(context, since, Stage::ProtectionOff);
}

}  // namespace

std::optional<FlashFound> FlashFoundBy(const flash::FlashSelection& selection) {
  if (!selection.flashAnswered) return std::nullopt;
  if (selection.part == nullptr) return FlashFound{"unknown", 0};
  return FlashFound{std::string(selection.part->name), selection.part->sizeBytes};
}

std::optional<OperationFailure> PrepareFlash(CameraContext& context, ProgressObserver& observer, bool needsWholeImage,
                                             std::string& text) {
  const std::uint64_t since = context.requests.Failures();
  context.selection = flash::FlashSelection{};  // what an earlier operation found is not this one's
  std::optional<OperationFailure> refusal;
  const flash::PrepareResult prepared = flash::IdentifyAndUnprotect(
      context.link, context.flash, context.selection, observer,
      [&](const flash::FlashSelection& selection, bool requestsTaken) {
        refusal = Refusal(context, since, selection, requestsTaken, needsWholeImage, text);
        return !refusal;
      });
  switch (prepared) {
    case flash::PrepareResult::Ready: return std::nullopt;
    case flash::PrepareResult::Refused: return refusal;
    case flash::PrepareResult::Failed: break;
  }
  text = message::kDisableProtectFailed;
  return ProtectionOffFailure(context, since);
}

std::optional<OperationFailure> PrepareAndErase(CameraContext& context, ProgressObserver& observer,
                                                bool needsWholeImage, std::string& text) {
  Report(observer, Step::Preparation, 0, 1);
  if (auto refused = PrepareFlash(context, observer, needsWholeImage, text)) return refused;
  Report(observer, Step::Preparation, 1, 1);
  // No firmware tag is known to the workflows: the erase takes its default register.
  Report(observer, Step::Erase, 0, 1);
  const std::uint64_t beforeErase = context.requests.Failures();
  flash::EraseIdentifiedFlash(flash::RomTag{}, context.flash, context.selection, observer);
  if (auto failed = EraseFailure(context, beforeErase)) {
    text = message::kEraseCheckFailed;
    return failed;
  }
  Report(observer, Step::Erase, 1, 1);
  return std::nullopt;
}

void FinishReport(OperationReport& report, const CameraContext& context, std::uint64_t requestsBefore) {
  report.requests = context.requests.Requests() - requestsBefore;
  report.flash = FlashFoundBy(context.selection);
}

std::optional<OperationFailure> CheckBlankGroup(CameraContext& context, std::uint64_t since, std::uint32_t address) {
  Group group{};
  OperationFailure f;
  if (!ReadGroup(context.link, address, group)) {
    f = RequestFailure(context, since, Stage::BlankCheck, address);
  } else if (!LooksBlank(group)) {
    f.stage = Stage::BlankCheck;
    f.cause = Cause::NotBlank;
    f.address = address;
    f.found.assign(group.begin(), group.end());
  } else {
    return std::nullopt;
  }
  f.partlyWritten = true;
  return f;
}

std::optional<OperationFailure> EraseFailure(CameraContext& context, std::uint64_t since) {
  if (context.flash.LastBusyWait() != flash::BusyWait::TimedOut && context.requests.Failures() == since)
    return std::nullopt;
  OperationFailure f;
  if (context.flash.LastBusyWait() == flash::BusyWait::TimedOut) {
    f.stage = Stage::Erase;
    f.cause = Cause::BusyTimeout;
  } else {
    f = RequestFailure(context, since, Stage::Erase);
  }
  f.partlyWritten = true;
  return f;
}

BurnReport BurnImage(CameraContext& context, ProgressObserver& observer, ImageBytes image, const BurnOptions& options) {
  BurnReport report;
  camera::CameraLink& link = context.link;
  const std::uint64_t since = context.requests.Failures();
  const std::uint64_t requestsBefore = context.requests.Requests();
  const auto finish = [&] {
    FinishReport(report, context, requestsBefore);
    return report;
  };
  const auto fail = [&](const std::string& text, OperationFailure failure) {
    link.HighBankFlag = 0;
    report.failedAddress = failure.address;
    if (failure.stage == Stage::Image) {
      observer.ShowMessage(text);
    } else {
      observer.Failure(text, failure);
    }
    report.message = text;
    report.failure = std::move(failure);
    report.result = 0;
    return finish();
  };
  const auto requestFailed = [&](Stage stage, std::uint32_t address) {
    OperationFailure f = RequestFailure(context, since, stage, address);
    f.partlyWritten = true;
    return f;
  };

  // 1. The image: an empty buffer (all 0xFF from the start) and a file of another kind are refused.
  if (image[0] == 0xFF && image[1] == 0xFF) return fail(message::kNoSourceFile, {});
  if (!std::equal(kSignature.begin(), kSignature.end(), image.begin())) return fail(message::kNotZidizRom, {});

  HighBankReset bankReset(link);
  observer.OperationStarted(Operation::Burn);

  // 2-3. The flash is identified before anything in it changes: a part too small for the image, a part the
  // tool cannot program and an empty socket are refused with the flash untouched. Then protection off and
  // the chip erase: from there on the flash no longer holds what it did.
  std::string text;
  if (auto failed = PrepareAndErase(context, observer, true, text)) return fail(text, std::move(*failed));

  // 4. Blank check of one group in 128.
  for (std::uint32_t a = 0; a < kSampleEnd; a += kSampleStep) {
    Report(observer, Step::BlankCheck, a, kSampleEnd);
    if (auto failed = CheckBlankGroup(context, since, a)) return fail(message::kEraseCheckFailed, std::move(*failed));
  }
  Report(observer, Step::BlankCheck, kSampleEnd, kSampleEnd);
  Group group{};
  link.HighBankFlag = 0;

  // 5. Programming of every group that is not blank in the image. A write the camera refuses fails the
  // burn at once: the group is missing, whatever the sampled check would say.
  for (std::uint32_t a = 0; a < kProgramEnd; a += kGroupSize) {
    Report(observer, Step::Programming, a, kProgramEnd);
    SelectBank(link, a);
    if (AllBlank(image, a)) continue;
    std::copy_n(image.begin() + a, kGroupSize, group.begin());
    if (!WriteGroup(link, a, group)) return fail(message::kCheckDataFailed, requestFailed(Stage::Programming, a));
  }
  Report(observer, Step::Programming, kProgramEnd, kProgramEnd);
  link.HighBankFlag = 0;

  // 6. Verification: of one group in 128 (the dialog's check), or of everything programmed. A difference in
  // the very first group may mean the flash wrapped around (a part smaller than the image), unless the part
  // is known to hold the whole image; an unanswered read is a failed check, never a size problem.
  if (options.fullVerify) {
    if (auto failed = FullVerify(context, observer, image, since, text)) return fail(text, std::move(*failed));
  } else {
    for (std::uint32_t a = 0; a < kSampleEnd; a += kSampleStep) {
      Report(observer, Step::Verification, a, kSampleEnd);
      if (!ReadGroup(link, a, group))
        return fail(message::kCheckDataFailed, requestFailed(Stage::Verification, a));
      const auto expected = image.subspan(a, kGroupSize);
      if (!std::equal(group.begin(), group.end(), expected.begin()))
        return fail(a == 0 && SizeInDoubt(context.selection) ? message::kFlashTooSmall : message::kCheckDataFailed,
                    Differs(Stage::Verification, a, expected, group));
    }
    Report(observer, Step::Verification, kSampleEnd, kSampleEnd);
  }
  link.HighBankFlag = 0;

  // 7. Write protection on; a failure here is reported but the image is in the flash.
  Report(observer, Step::ProtectionOn, 0, 1);
  const std::uint64_t beforeProtection = context.requests.Failures();
  if (flash::EnableWriteProtect(link, context.flash, observer) == 0) {
    OperationFailure f = RequestFailure(context, beforeProtection, Stage::ProtectionOn);
    observer.Failure(message::kEnableProtectFailed, f);
    report.protectionWarning = std::move(f);
  }
  Report(observer, Step::ProtectionOn, 1, 1);
  report.result = 1;
  return finish();
}

}  // namespace torvane::operations
