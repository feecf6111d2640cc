// A dialog template of resources/ as the platform's in-memory template (DLGTEMPLATEEX with its items),
// so that the system's dialog manager creates the window and its controls and converts the dialog
// units with the dialog font, exactly as for a template compiled into the program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "resources/DialogTemplates.h"

namespace torvane::windows {

// Window styles of a control template (WS_*, BS_*, ES_*, SS_* and its extended style).
struct Win32ControlStyle {
  DWORD style = 0;
  DWORD exStyle = 0;
  const wchar_t* className = L"";
};
Win32ControlStyle ControlStyle(const resources::ControlTemplate& control);
DWORD DialogStyle(const resources::DialogTemplate& dialog);
DWORD DialogExStyle(const resources::DialogTemplate& dialog);

// The template bytes, DWORD-aligned as DialogBoxIndirectParamW and CreateDialogIndirectParamW take
// them. An icon static names its icon by resource id (the dialog manager loads it from the program);
// a bitmap static is created empty and filled by the host.
std::vector<DWORD> BuildDialogTemplate(const resources::DialogTemplate& dialog);

}  // namespace torvane::windows
