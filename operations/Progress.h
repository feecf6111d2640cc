// What an operation tells whoever shows it, as events rather than as widgets: that it has begun, which
// step it is in and how far that step has got, its messages, its failures, and what it found (the
// version text, the export file's name). The dialog turns the events into its own control calls
// (app/DialogProgress.h), the command line into progress rows (cli/), a test records them.
//
// An operation's steps come in order; each step's events carry `done` of `total` in the step's own
// units (flash bytes walked: the address reached), from 0 for the first event of the step to `total`
// for its last. A step may end early (a failure); a step may be left out (a refusal before it).
//
// Every call comes from the thread that runs the operation; an observer of several cameras at once
// gets each camera's events from that camera's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "operations/Outcome.h"
#include "platform/MessageSink.h"

namespace torvane::operations {

enum class Operation { Burn, Erase, Export, Version };

// The command-line name of an operation: "burn", "erase", "export", "version".
const char* OperationName(Operation operation);

enum class Step {
  Preparation,       // opening the camera for flash work, identifying the flash, write protection off
  Erase,             // the chip erase and its busy wait
  BlankCheck,        // groups read back after the erase (the burn: one in 128; the erase: one in 4)
  Programming,       // every group that is not blank in the image
  Verification,      // the sampled check: one group in 128
  FullVerification,  // every programmed group read back
  ProtectionOn,      // write protection switched on again
  Reading,           // the export's two reads of the whole flash; the version's fields
  File,              // the export's file written and renamed
};

// The step's name as people read it in a progress row: "programming".
const char* StepName(Step step);

// The steps an operation goes through, in order, when nothing fails (a front end that shows one
// percentage for the whole operation weighs them). `fullVerify`: the burn's full verification in place
// of the sampled one.
std::vector<Step> PlannedSteps(Operation operation, bool fullVerify = false);

struct Progress {
  Step step = Step::Preparation;
  std::uint32_t done = 0;
  std::uint32_t total = 1;
  std::string_view label;  // StepName(step)
};

class ProgressObserver : public platform::MessageSink {
 public:
  // The operation has accepted what it was handed and begins its work on the camera.
  virtual void OperationStarted(Operation operation) = 0;
  virtual void StepProgress(const Progress& progress) = 0;
  // A failure as the operation shows it: its own message ("Check Data Failed!") and what happened
  // (DescribeFailure turns it into the detail). A failure of switching protection on comes after a burn
  // whose image is in the flash: the burn still succeeds.
  virtual void Failure(const std::string& text, const OperationFailure& failure) = 0;
  // ShowMessage (platform::MessageSink): a message that is not a failure's, or one whose failure has no
  // more to say ("It isn't Zidiz Rom File!", "No Device!").

  // The export's file name, before anything is read.
  virtual void ExportFileNamed(const std::string& /*name*/) {}
  // The firmware information fields, one a line, lines ending in CR LF.
  virtual void VersionRead(const std::string& /*text*/) {}
};

// Sends the events of one step: Progress(step, done, total) with the step's label.
inline void Report(ProgressObserver& observer, Step step, std::uint32_t done, std::uint32_t total) {
  observer.StepProgress(Progress{step, done, total, StepName(step)});
}

// An observer that shows nothing (a query whose result is all that matters).
class SilentProgress final : public ProgressObserver {
 public:
  void ShowMessage(const std::string&) override {}
  void OperationStarted(Operation) override {}
  void StepProgress(const Progress&) override {}
  void Failure(const std::string&, const OperationFailure&) override {}
};

}  // namespace torvane::operations
