#include "cli/CameraWork.h"

#include "cli/OverallProgress.h"
#include "cli/Texts.h"
#include "operations/Outcome.h"
#include "resources/ResourceIds.h"

namespace torvane::cli {

namespace {

// The text without the CR of its CR LF line ends.
std::string WithoutCarriageReturns(const std::string& text) {
  std::string plain;
  for (char c : text)
    if (c != '\r') plain += c;
  return plain;
}

}  // namespace

std::string CameraOutcome::Cause() const {
  if (!qualified) return "not a camera this tool works on (no extension unit, or the chip id cannot be read)";
  // A failure that its own message says all about ("No F/W Version for Chip ID 0x42!").
  if (!report.failure || (report.failure->cause == operations::Cause::CannotOpen && !report.message.empty()))
    return report.message;
  std::string text = report.message.empty() ? std::string() : report.message + " ";
  for (char c : operations::DescribeFailure(*report.failure)) text += c == '\n' ? ' ' : c;
  return text;
}

// The camera's events on the board: its row, its texts.
class CameraWork::Progress final : public operations::ProgressObserver {
 public:
  explicit Progress(CameraWork& work)
      : work_(work), overall_(work.settings_.operation, work.settings_.fullVerify) {}

  void ShowMessage(const std::string& text) override {
    work_.board_.Say(work_.row_, Localized(text, work_.settings_.language), true);
  }

  void OperationStarted(operations::Operation operation) override {
    startMs_ = work_.clock_.NowMs();
    percent_ = -1;
    if (!work_.settings_.oneCamera || work_.settings_.verbosity == Verbosity::Quiet) return;
    // The status line's text of the dialog ("Burning..."): the one camera's operation is the command's.
    int id = 0;
    switch (operation) {
      case operations::Operation::Burn: id = resources::kStrBurning; break;
      case operations::Operation::Erase: id = resources::kStrErasing; break;
      case operations::Operation::Export: id = resources::kStrExporting; break;
      case operations::Operation::Version: break;
    }
    if (id != 0 && work_.settings_.strings) work_.board_.Say(work_.row_, work_.settings_.strings(id), false);
  }

  void StepProgress(const operations::Progress& progress) override {
    const std::uint64_t now = work_.clock_.NowMs();
    const bool newStep = !stepStarted_ || progress.step != step_;
    if (newStep) {
      StepEnded(now);
      stepStarted_ = true;
      stepLabel_ = Localized(progress.label, work_.settings_.language);
      stepStartMs_ = now;
      stepRequests_ = work_.context_.requests.Requests();
    }
    overall_.Done(progress);
    // The version of one camera is all its output: no progress is shown of it; nor any when quiet.
    if (work_.settings_.oneCamera && work_.settings_.operation == operations::Operation::Version) return;
    if (work_.settings_.verbosity == Verbosity::Quiet) return;
    const int percent = overall_.Percent();
    const std::uint64_t elapsed = now - startMs_;
    // The programming alone tells sixteen thousand steps: the board is asked only when the row would change.
    if (!newStep && percent == percent_ && elapsed / 1000 == seconds_) return;
    step_ = progress.step;
    percent_ = percent;
    seconds_ = elapsed / 1000;
    work_.board_.Update(work_.row_, RowState{stepLabel_, percent, elapsed, overall_.RemainingMs(elapsed)});
  }

  // The step under way has ended (the next began, or the operation ended): with -v its requests and time.
  void StepEnded(std::uint64_t now) {
    if (!stepStarted_ || work_.settings_.verbosity != Verbosity::Verbose) return;
    const std::uint64_t requests = work_.context_.requests.Requests() - stepRequests_;
    const std::uint64_t ms = now - stepStartMs_;
    char figures[96];
    std::snprintf(figures, sizeof figures, ": %llu %s, %llu.%03llu s", static_cast<unsigned long long>(requests),
                  Localized("requests", work_.settings_.language).c_str(), static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    work_.board_.Say(work_.row_, stepLabel_ + figures, false);
    stepStarted_ = false;
  }

  void Failure(const std::string& text, const operations::OperationFailure& failure) override {
    work_.board_.Say(work_.row_,
                     Localized(text, work_.settings_.language) + "\n" +
                         DescribeFailureIn(failure, work_.settings_.language),
                     true);
  }

  void ExportFileNamed(const std::string& name) override {
    // An export to standard output ("-") has no file to name.
    if (work_.settings_.oneCamera && work_.settings_.verbosity != Verbosity::Quiet && name != "-")
      work_.board_.Say(work_.row_, name, false);
  }

  void VersionRead(const std::string& text) override {
    if (work_.settings_.oneCamera) work_.board_.Say(work_.row_, WithoutCarriageReturns(text), false);
  }

 private:
  CameraWork& work_;
  std::uint64_t startMs_ = 0;
  OverallProgress overall_;
  operations::Step step_ = operations::Step::Preparation;
  int percent_ = -1;
  std::uint64_t seconds_ = 0;
  // The step under way, for -v.
  bool stepStarted_ = false;
  std::string stepLabel_;
  std::uint64_t stepStartMs_ = 0;
  std::uint64_t stepRequests_ = 0;
};

CameraWork::CameraWork(frontend::Cameras& cameras, platform::CameraPlatform& platform, std::size_t index,
                       ProgressBoard& board, const WorkSettings& settings)
    : view_(platform, index),
      board_(board),
      settings_(settings),
      row_(board.AddRow(settings.oneCamera ? std::string()
                                           : (view_.HasUsbLocation() && !view_.Location().port.empty()
                                                  ? view_.Location().port
                                                  : view_.Path()))),
      clock_(cameras.ClockFor(view_.Path())),
      context_(view_, clock_, console_),
      progress_(std::make_unique<Progress>(*this)) {
  context_.requests.SetStopFlag(settings.stop);
  outcome_.path = view_.Path();
  outcome_.name = view_.Name();
  if (view_.HasUsbLocation()) {
    outcome_.port = view_.Location().port;
    outcome_.usb = view_.Location();
  }
  outcome_.key = outcome_.port.empty() ? outcome_.path : outcome_.port;
}

CameraWork::~CameraWork() = default;

void CameraWork::Run(const CameraJob& job) {
  outcome_.started = std::chrono::system_clock::now();
  const std::uint64_t startMs = clock_.NowMs();
  const std::uint64_t requestsBefore = context_.requests.Requests();
  if (context_.link.FindCamera() == 0) {
    outcome_.qualified = true;
    outcome_.chipId = context_.link.Binding().chipId;
    job(context_, *progress_, outcome_);
    progress_->StepEnded(clock_.NowMs());
    outcome_.interrupted = outcome_.report.failure && outcome_.report.failure->cause == operations::Cause::Interrupted;
  }
  outcome_.durationMs = clock_.NowMs() - startMs;
  outcome_.requests = context_.requests.Requests() - requestsBefore;
}

}  // namespace torvane::cli
