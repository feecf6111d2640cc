// One camera's part in a camera command, whether the command works on one camera or on every camera at
// once: the camera's own view of the platform (bound once, by the pass's one enumeration), its own
// CameraContext on its own clock, its own progress (a row of the board), and what came of it.
//
//   CameraWork work(cameras, platform, index, board, settings);   // on the thread that enumerated
//   std::thread worker([&] { work.Run(job); });                   // qualification, then the job
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/ProgressBoard.h"
#include "frontend/Cameras.h"
#include "operations/CameraContext.h"
#include "operations/Operations.h"
#include "operations/Progress.h"
#include "platform/OneCamera.h"
#include "resources/Language.h"

namespace torvane::cli {

// What one camera's part in a command came to: for the final lines, the log and the JSON document.
struct CameraOutcome {
  std::string key;   // how the command's texts name the camera: its USB port, or its device path
  std::string path;
  std::string port;  // empty: not known
  std::string name;
  std::optional<platform::UsbLocation> usb;  // the ids it enumerated with, when known
  bool qualified = false;                    // false: the job did not run (not a camera of ours)
  std::optional<std::uint8_t> chipId;        // as the qualification read it
  operations::OperationReport report;        // the job's result, message, failure, flash
  std::uint64_t requests = 0;                // every request the camera was sent, its qualification's too
  std::chrono::system_clock::time_point started;
  std::uint64_t durationMs = 0;              // on the camera's clock
  std::string version;                       // version: the fields, one a line
  std::string file;                          // export: the file written (or that would have been); "-"
  std::vector<std::uint8_t> image;           // export --output -: the image for standard output
  std::optional<std::uint8_t> uniformByte;   // export: every byte read was this one (0xFF, 0x00)
  bool interrupted = false;                  // stopped by Ctrl-C or SIGTERM

  bool Passed() const { return qualified && report.result != 0; }
  // The failure in one line: the message, then the detail ("Check Data Failed! During programming at
  // flash address 0x01000: the camera stopped answering ... The flash is partly written: burn it again.").
  std::string Cause() const;
};

// What a command does on one camera once it qualified, on the thread the camera is worked on from.
using CameraJob =
    std::function<void(operations::CameraContext&, operations::ProgressObserver&, CameraOutcome&)>;

struct WorkSettings {
  operations::Operation operation = operations::Operation::Burn;
  bool fullVerify = false;  // a burn's verification is the full one (its steps, for the overall percentage)
  // Quiet: no progress and no status texts, only the messages; verbose: also each step's requests and
  // time when it ends.
  Verbosity verbosity = Verbosity::Normal;
  // The one camera of a command: its status texts ("Burning...") and findings (the version fields, the
  // export's file) are said as the command's own, and its texts carry no key.
  bool oneCamera = true;
  // Read before every request; set: every request fails unsent and the job ends (Ctrl-C). May be null.
  const std::atomic<bool>* stop = nullptr;
  // The string-table entry by id, in the command's language.
  std::function<std::string(int)> strings;
  // The command's language: its own texts and the messages it passes on are rendered in it.
  resources::Language language = resources::Language::English;
};

class CameraWork {
 public:
  // Takes device `index` of `platform`'s last enumeration (read and bound now, on the caller's thread);
  // the camera's clock comes from `cameras` by its device path.
  CameraWork(frontend::Cameras& cameras, platform::CameraPlatform& platform, std::size_t index, ProgressBoard& board,
             const WorkSettings& settings);
  ~CameraWork();
  CameraWork(const CameraWork&) = delete;
  CameraWork& operator=(const CameraWork&) = delete;

  // Qualifies the camera (the dialog's discovery on its one device) and, when it qualifies, runs `job`.
  void Run(const CameraJob& job);

  const CameraOutcome& Outcome() const { return outcome_; }
  std::size_t Row() const { return row_; }
  const std::string& Path() const { return view_.Path(); }

 private:
  class Progress;

  platform::OneCamera view_;
  ProgressBoard& board_;
  WorkSettings settings_;
  std::size_t row_;
  platform::Clock& clock_;
  std::ostringstream console_;  // discovery's diagnostic texts, not shown
  operations::CameraContext context_;
  std::unique_ptr<Progress> progress_;
  CameraOutcome outcome_;
};

}  // namespace torvane::cli
