// What the dialog program does once its host exists, the same on every host (Qt here, the Windows
// dialog manager in windows/gui/): the cameras of the shared start-up (frontend/Cameras.h), the system's
// on the machine's clock or the simulated ones on the simulator's virtual clock, behind the trace and the
// --device/--port filter; the application object runs the dialog; then the exit status.
#pragma once

#include <iosfwd>

#include "app/DialogHost.h"
#include "gui/Options.h"

namespace torvane::gui {

// 0 when the dialog ran; 1 when it ended at start-up for want of a camera (with the system's reason on
// `err` when it gave one) or the simulated flash or the trace could not be kept; 2 when the simulator's
// configuration or flash file is refused or the trace cannot be created. `console` receives discovery's diagnostic texts.
int RunDialogProgram(app::DialogHost& host, const GuiOptions& options, std::ostream& console, std::ostream& err);

}  // namespace torvane::gui
