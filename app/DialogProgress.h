// The dialog's view of an operation: turns the operation's events into the dialog's own control calls,
// in the dialog's order, with its texts and its two bars. The step bar (1003) and the stage bar (1004)
// keep the scales the dialog has always had: a burn's step bar at a tenth of the address for the blank
// check, a fifth of the address within each bank while programming, a tenth plus 100 for the sampled
// verification; the stage bar counts a burn's stages 0 to 9; the erase's step bar has 6552 steps (full
// from 65520 on), the export's 13106 over its two reads.
//
//   app::DialogProgress progress(controls);   // the worker's or the interface's controls
//   operations::BurnImage(context, progress, image);
#pragma once

#include <optional>
#include <string>

#include "operations/DialogControls.h"
#include "operations/Progress.h"

namespace torvane::app {

class DialogProgress final : public operations::ProgressObserver {
 public:
  explicit DialogProgress(operations::DialogControls& controls) : controls_(controls) {}

  void ShowMessage(const std::string& text) override;
  void OperationStarted(operations::Operation operation) override;
  void StepProgress(const operations::Progress& progress) override;
  void Failure(const std::string& text, const operations::OperationFailure& failure) override;
  void ExportFileNamed(const std::string& name) override;
  void VersionRead(const std::string& text) override;

 private:
  void BurnStep(const operations::Progress& progress, bool entering);
  void EraseStep(const operations::Progress& progress);
  void ExportStep(const operations::Progress& progress, bool entering);

  operations::DialogControls& controls_;
  operations::Operation operation_ = operations::Operation::Burn;
  std::optional<operations::Step> step_;  // the step of the last event since the operation started
};

}  // namespace torvane::app
