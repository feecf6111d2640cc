/*
 * Translates an operation's events into the dialog's control calls: status text, step bar, stage
 * bar and the burn's step labels. OperationStarted records the operation, clears the remembered
 * step, sets the status line and the starting bar ranges. StepProgress then tells whether an event
 * begins a new step and passes it to the burn, erase or export handler, which set bar ranges only
 * on entering a step and positions on later events. The handler is chosen by operation_, which
 * defaults to Burn, so OperationStarted must come before StepProgress. Failures, the export name
 * and the version text go straight to the controls.
 */
#include "app/DialogProgress.h"

#include "operations/Operations.h"
#include "resources/ResourceIds.h"

namespace torvane::app {

namespace {

using operations::Operation;
using operations::Step;

// The stage bar of a burn.
constexpr int kStagesMax = 9;
constexpr int kStageStart = 0;
constexpr int kStageErased = 1;
constexpr int kStageBlank = 3;
constexpr int kStageProgrammed = 6;
constexpr int kStageVerified = 8;
constexpr int kStageDone = 9;

// The step bar of a burn: two steps while write protection is switched off, then one scale for the
// blank check, the programming and the sampled verification; the full verification has its own.
constexpr int kSetupMax = 2;
constexpr int kSetupDone = 2;
constexpr int kPassMax = 13004;
constexpr int kVerifyBarOffset = 100;
constexpr int kFullVerifyMax = 0x1FFF8 / 10;
constexpr std::uint32_t kBankSize = 0x10000;

// The erase's step bar starts at 1; it is full from address 65520 on and stays full through the upper bank.
constexpr int kEraseBarMax = 6552;
constexpr int kEraseBarStart = 1;

constexpr int kExportBarMax = 13106;

// Narrows an unsigned count to the bar's int; every caller first divides it by 5, 10 or 20.
int Position(std::uint32_t value) { return static_cast<int>(value); }

}  // namespace

void DialogProgress::ShowMessage(const std::string& text) { controls_.ShowMessage(text); }

void DialogProgress::OperationStarted(Operation operation) {
  operation_ = operation;
  // Clearing the step makes the new operation's first event count as entering, even when it has
  // the same step as the previous operation's last event.
  step_.reset();
  using operations::kBarStep;
  using operations::kBarTotal;
  switch (operation) {
    case Operation::Burn:
      controls_.SetControlText(operations::kStatusLine, controls_.LoadString(resources::kStrBurning));
      controls_.ShowControl(kBarTotal, true);
      controls_.SetBarRange(kBarTotal, 0, kStagesMax);
      controls_.SetBarPosition(kBarTotal, kStageStart);
      controls_.ShowControl(operations::kLabelEraseAndCheck, true);
      controls_.SetBarRange(kBarStep, 0, kSetupMax);
      break;
    case Operation::Erase:
      controls_.SetControlText(operations::kStatusLine, controls_.LoadString(resources::kStrErasing));
      controls_.SetBarRange(kBarStep, 0, kEraseBarMax);
      controls_.SetBarPosition(kBarStep, kEraseBarStart);
      break;
    case Operation::Export:
      controls_.SetControlText(operations::kStatusLine, controls_.LoadString(resources::kStrExporting));
      break;
    case Operation::Version:
      break;  // the version box is all the dialog shows of it
  }
}

void DialogProgress::StepProgress(const operations::Progress& progress) {
  // True only for the first event of each step, so ranges and labels are set once per step.
  const bool entering = step_ != progress.step;
  step_ = progress.step;
  switch (operation_) {
    case Operation::Burn: BurnStep(progress, entering); break;
    case Operation::Erase: EraseStep(progress); break;
    case Operation::Export: ExportStep(progress, entering); break;
    case Operation::Version: break;
  }
}

void DialogProgress::BurnStep(const operations::Progress& p, bool entering) {
  using operations::kBarStep;
  using operations::kBarTotal;
  const bool finished = p.done >= p.total;
  switch (p.step) {
    case Step::Preparation:
      if (finished) {
        controls_.SetBarPosition(kBarStep, kSetupDone);
        controls_.SetBarPosition(kBarTotal, kStageStart);
      }
      break;
    case Step::Erase:
      if (finished) controls_.SetBarPosition(kBarTotal, kStageErased);
      break;
    case Step::BlankCheck:
      // The range set here also scales the programming and sampled-verification positions, which
      // set no range of their own.
      if (entering) controls_.SetBarRange(kBarStep, 0, kPassMax);
      // A tenth of the address; for example, address 50000 puts the bar at 5000.
      if (!finished) controls_.SetBarPosition(kBarStep, Position(p.done / 10));
      break;
    case Step::Programming:
      if (entering) {
        controls_.SetBarPosition(kBarTotal, kStageBlank);
        controls_.ShowControl(operations::kLabelEraseOk, true);
        controls_.ShowControl(operations::kLabelBurning, true);
      }
      // The bar fills once per bank.
      if (!finished) controls_.SetBarPosition(kBarStep, Position((p.done < kBankSize ? p.done : p.done - kBankSize) / 5));
      break;
    case Step::Verification:
    case Step::FullVerification:
      if (entering) {
        controls_.SetBarPosition(kBarTotal, kStageProgrammed);
        controls_.ShowControl(operations::kLabelBurnOk, true);
        controls_.ShowControl(operations::kLabelVerify, true);
        if (p.step == Step::FullVerification) controls_.SetBarRange(kBarStep, 0, kFullVerifyMax);
      }
      if (p.step == Step::Verification && !finished) {
        // The sampled verification adds 100, so done 1000 gives position 200.
        controls_.SetBarPosition(kBarStep, Position(p.done / 10 + kVerifyBarOffset));
      } else if (p.step == Step::FullVerification && p.done > 0) {
        controls_.SetBarPosition(kBarStep, Position(p.done / 10));  // after each piece read
      }
      break;
    case Step::ProtectionOn:
      if (entering) controls_.SetBarPosition(kBarTotal, kStageVerified);
      if (finished) {
        // The bar reaches stage 9 and the last OK label shows only when protection has been
        // switched back on.
        controls_.SetBarPosition(kBarTotal, kStageDone);
        controls_.ShowControl(operations::kLabelVerifyOk, true);
      }
      break;
    case Step::Reading:
    case Step::File:
      break;
  }
}

void DialogProgress::EraseStep(const operations::Progress& p) {
  // Address 65520 / 10 = 6552 equals kEraseBarMax, so the bar is full from there on. The final
  // event (done equal to total) does not move it.
  if (p.step == Step::BlankCheck && p.done < p.total) controls_.SetBarPosition(operations::kBarStep, Position(p.done / 10));
}

void DialogProgress::ExportStep(const operations::Progress& p, bool entering) {
  if (p.step != Step::Reading) return;
  if (entering) controls_.SetBarRange(operations::kBarStep, 0, kExportBarMax);
  // A twentieth of the count spans the two reads; 262128 / 20 = 13106, the bar's maximum.
  if (p.done > 0) controls_.SetBarPosition(operations::kBarStep, Position(p.done / 20));  // after each piece read
}

void DialogProgress::Failure(const std::string& text, const operations::OperationFailure& failure) {
  // A flash without firmware information is said in the version box itself.
  if (operation_ == Operation::Version && failure.cause == operations::Cause::NoFirmwareInfo) {
    controls_.ShowCaptionedFailure(text, operations::message::kVersionCaption);
    return;
  }
  controls_.ShowFailure(text, operations::DescribeFailure(failure));
}

void DialogProgress::ExportFileNamed(const std::string& name) {
  controls_.SetControlText(operations::kExportNameEdit, name);
}

void DialogProgress::VersionRead(const std::string& text) {
  controls_.ShowCaptionedMessage(text, operations::message::kVersionCaption);
}

}  // namespace torvane::app
