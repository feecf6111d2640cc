#include "app/CameraSession.h"

#include "app/DialogProgress.h"
#include "operations/Operations.h"

namespace torvane::app {

CameraSession::CameraSession(platform::CameraPlatform& platform, platform::Clock& clock, std::ostream& console,
                             std::filesystem::path exportDirectory)
    : context_(platform, clock, console),
      camera_(context_.link, context_.backend),
      exportDirectory_(std::move(exportDirectory)) {}

DialogOperations CameraSession::Operations() {
  DialogOperations table;
  // The workers: the launcher has found the camera on the context's link just before.
  // Each operation's events become the dialog's control calls through a DialogProgress.
  table.BurnImage = [this](OperationContext& run) {
    DialogProgress progress(run.controls);
    return operations::BurnImage(context_, progress, run.romImage).result != 0;
  };
  table.EraseAndCheck = [this](OperationContext& run) {
    DialogProgress progress(run.controls);
    return operations::EraseAndCheck(context_, progress).result != 0;
  };
  table.ExportRom = [this](OperationContext& run) {
    DialogProgress progress(run.controls);
    return operations::ExportRom(context_, progress, exportDirectory_).result != 0;
  };
  // On the interface thread; the firmware-version query finds the camera itself.
  table.ShowFirmwareVersion = [this](operations::DialogControls& controls) {
    DialogProgress progress(controls);
    operations::ShowFirmwareVersion(context_, progress);
  };
  table.QueryRomType = [this](operations::DialogControls& controls) {
    controls.SetControlText(operations::kStatusLine, operations::QueryRomType(context_));
  };
  return table;
}

}  // namespace torvane::app
