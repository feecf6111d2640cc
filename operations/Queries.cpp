/*
 * Reads the firmware version and camera details from a camera, and supplies the names and result
 * strings of operations and steps. QueryVersion does the camera work: it finds the camera, opens
 * the back end (a scope guard closes it on every return), reads the chip id, looks up that chip's
 * information-field addresses, reads the four fields, and produces either the version text or a
 * message with a failure. ShowFirmwareVersion wraps it. It counts the requests sent and passes the
 * outcome to the observer as VersionRead, Failure or ShowMessage. ReadCameraDetail identifies the
 * flash in its own open and close, then runs the version query silently.
 */
#include <algorithm>
#include <cstdio>

#include "operations/FirmwareInfo.h"
#include "operations/Internal.h"
#include "operations/Operations.h"
#include "resources/ResourceIds.h"

namespace torvane::operations {
namespace {

// The probe's scratch record: it only has to be there, the probe does not write it.
constexpr std::size_t kProbeRecordSize = 8;

// Each result has at most one of `found` and `blank` set. `failure` stays empty only when the chip
// has no version addresses, and ShowFirmwareVersion later fills that case in as CannotOpen.
struct VersionQuery {
  bool shown = false;  // false: no camera, nothing to show
  bool found = false;  // true: `text` is the version text; false: `text` says what went wrong
  bool blank = false;  // the fields read all 0xFF: `text` says so, in the version box
  std::string text;
  std::optional<OperationFailure> failure;
};

// The id is printed as two uppercase hex digits after the text, so ("No F/W Version for Chip ID",
// 0x1A) gives "No F/W Version for Chip ID 0x1A!".
std::string ChipIdText(const char* what, std::uint8_t chipId) {
  char text[64];
  std::snprintf(text, sizeof text, "%s 0x%02X!", what, static_cast<unsigned>(chipId));
  return text;
}

// Reads exactly N bytes, the field's own size, through the read window; the result is the back
// end's success.
template <std::size_t N>
bool ReadField(camera::Backend& backend, std::uint16_t address, std::array<std::uint8_t, N>& field) {
  return backend.ReadMemory(camera::TransferMode::ReadWindow, address, field);
}

// Everything up to the message box; the back end is closed again before anything is shown.
VersionQuery QueryVersion(CameraContext& context, ProgressObserver& observer) {
  VersionQuery query;
  // A nonzero result means no camera. The query returns with `shown` false, having sent no events
  // and never opened the back end.
  if (context.link.FindCamera() != 0) return query;
  query.shown = true;
  observer.OperationStarted(Operation::Version);
  Report(observer, Step::Reading, 0, 1);
  // Failure count taken before any request, so RequestFailure blames only a request this query
  // made.
  const std::uint64_t since = context.requests.Failures();

  camera::Backend& backend = context.backend;
  const int opened = backend.OpenDevice();
  struct Closer {
    camera::Backend& backend;
    ~Closer() { backend.CloseDevice(); }  // also after an open that failed half-way with the slot open
  } closer{backend};
  // Zero or a negative value means the open failed; the Closer still runs.
  if (opened <= 0) {
    query.text = message::kCameraInitFailed;
    query.failure = RequestFailure(context, since, Stage::Connection);
    return query;
  }

  std::uint8_t chipId = 0;
  if (!context.link.GetChipIDValue(chipId)) {
    query.text = message::kChipIdFailed;
    query.failure = RequestFailure(context, since, Stage::Connection);
    return query;
  }
  context.link.ChipId = chipId;

  // An unknown chip gets a message but no failure; ShowFirmwareVersion supplies one.
  const auto addresses = FindVersionInfoAddresses(chipId);
  if (!addresses) {
    query.text = ChipIdText("No F/W Version for Chip ID", chipId);
    return query;
  }

  FirmwareInfo info;
  // The reads short-circuit, so the first failed field stops the rest.
  if (!ReadField(backend, addresses->InfoField1, info.InfoField1) ||
      !ReadField(backend, addresses->InfoField2, info.InfoField2) ||
      !ReadField(backend, addresses->InfoField3, info.InfoField3) ||
      !ReadField(backend, addresses->InfoTag, info.InfoTag)) {
    query.text = "Read F/W Version Failed!";
    query.failure = RequestFailure(context, since, Stage::Reading);
    return query;
  }
  const auto blank = [](const auto& field) {
    return std::all_of(field.begin(), field.end(), [](std::uint8_t b) { return b == 0xFF; });
  };
  // Only a field set that is 0xFF throughout, in all four fields, counts as blank; one programmed
  // byte anywhere makes it a version.
  if (blank(info.InfoField1) && blank(info.InfoField2) && blank(info.InfoField3) && blank(info.InfoTag)) {
    // An erased flash: four lines of 0xFF bytes would read as a version.
    query.blank = true;
    query.text = message::kNoFirmwareInfo;
    OperationFailure f;
    f.stage = Stage::Reading;
    f.cause = Cause::NoFirmwareInfo;
    query.failure = f;
    return query;
  }
  query.found = true;
  query.text = ComposeVersionText(info);
  // Only success reaches 1 of 1; every failure leaves the step at 0 of 1, ending early.
  Report(observer, Step::Reading, 1, 1);
  return query;
}

}  // namespace

VersionReport ShowFirmwareVersion(CameraContext& context, ProgressObserver& observer) {
  // The request count is taken around the whole query, so the report shows 0 when no camera was
  // found.
  const std::uint64_t requestsBefore = context.requests.Requests();
  VersionQuery query = QueryVersion(context, observer);
  VersionReport report;
  report.cameraFound = query.shown;
  report.requests = context.requests.Requests() - requestsBefore;
  if (!query.shown) return report;
  report.failure = std::move(query.failure);
  if (query.found) {
    report.text = query.text;
    observer.VersionRead(query.text);
    report.result = 1;
    return report;
  }
  report.message = query.text;
  // A blank flash, or a failure with a real cause, goes to Failure with its detail. A CannotOpen
  // failure, which RequestFailure gives when no request failed, has nothing more to say and goes
  // to ShowMessage. So does the unknown-chip case, which then gets a CannotOpen failure, so every
  // shown report that found no version carries one.
  if (query.blank || (report.failure && report.failure->cause != Cause::CannotOpen)) {
    observer.Failure(query.text, *report.failure);
  } else {
    observer.ShowMessage(query.text);
    if (!report.failure) {
      OperationFailure f;
      f.stage = Stage::Connection;
      f.cause = Cause::CannotOpen;
      report.failure = f;
    }
  }
  return report;
}

// The inner block closes the back end before ShowFirmwareVersion opens it again. When the open
// fails, the flash fields keep their defaults and only the version query runs.
CameraDetail ReadCameraDetail(CameraContext& context) {
  CameraDetail detail;
  {
    camera::Backend& backend = context.backend;
    const int opened = backend.OpenDevice();
    struct Closer {
      camera::Backend& backend;
      ~Closer() { backend.CloseDevice(); }
    } closer{backend};
    if (opened > 0) {
      // Identification only: the commands that name the part, nothing that changes the flash.
      flash::FlashSelection selection;
      flash::DetectFlashType(context.flash, selection);
      detail.flashAnswered = selection.flashAnswered;
      detail.flash = FlashFoundBy(selection);
    }
  }
  SilentProgress quiet;
  // The silent observer keeps the version outcome in the report alone.
  detail.version = ShowFirmwareVersion(context, quiet);
  return detail;
}

std::string QueryRomType(CameraContext& context) {
  camera::Backend& backend = context.backend;
  backend.OpenDevice();
  // Zero-filled; the probe only needs the record to exist.
  std::array<std::uint8_t, kProbeRecordSize> record{};
  // The probe tells only whether the controller answers the mask-ROM block reads; the row of the
  // mask-ROM table it selects is what the status line shows.
  if (backend.ProbeMaskRomType(record) == 1) {
    char text[32];
    std::snprintf(text, sizeof text, "Rom Type: %d", static_cast<int>(backend.MaskRomTypeIndex(0)));
    return text;
  }
  return "Rom Type: unknown";
}

// Version has no result strings; {0, 0} tells ShowOperationResult there is nothing to show.
ResultStrings ResultStringsOf(Operation operation) {
  switch (operation) {
    case Operation::Burn:
      return {resources::kStrBurnOk, resources::kStrBurnFailed};
    case Operation::Erase:
      return {resources::kStrEraseOk, resources::kStrEraseFailed};
    case Operation::Export:
      return {resources::kStrExportOk, resources::kStrExportFailed};
    case Operation::Version:
      break;
  }
  return {0, 0};
}

void ShowOperationResult(DialogControls& controls, Operation operation, int result) {
  const ResultStrings strings = ResultStringsOf(operation);
  // The status line is left as it is for an operation without result strings.
  if (strings.success == 0) return;
  controls.SetControlText(kStatusLine, controls.LoadString(result != 0 ? strings.success : strings.failure));
}

const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::Burn: return "burn";
    case Operation::Erase: return "erase";
    case Operation::Export: return "export";
    case Operation::Version: return "version";
  }
  return "";
}

// A burn has six steps, with `fullVerify` choosing which verification is fifth; an erase stops
// after the blank check.
std::vector<Step> PlannedSteps(Operation operation, bool fullVerify) {
  switch (operation) {
    case Operation::Burn:
      return {Step::Preparation, Step::Erase, Step::BlankCheck, Step::Programming,
              fullVerify ? Step::FullVerification : Step::Verification, Step::ProtectionOn};
    case Operation::Erase: return {Step::Preparation, Step::Erase, Step::BlankCheck};
    case Operation::Export: return {Step::Reading, Step::File};
    case Operation::Version: return {Step::Reading};
  }
  return {};
}

const char* StepName(Step step) {
  switch (step) {
    case Step::Preparation: return "identification";
    case Step::Erase: return "erase";
    case Step::BlankCheck: return "blank check";
    case Step::Programming: return "programming";
    case Step::Verification: return "verification";
    case Step::FullVerification: return "full verification";
    case Step::ProtectionOn: return "protection on";
    case Step::Reading: return "reading";
    case Step::File: return "file";
  }
  return "";
}

}  // namespace torvane::operations
