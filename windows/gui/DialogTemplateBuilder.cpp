/*
 * Turns the portable dialog and control templates into a DLGTEMPLATEEX image: the style flags of
 * resources/ become Win32 window, button, edit and static styles, and BuildDialogTemplate writes
 * the header, the font and one item per control through TemplateWriter. The writer collects 16-bit
 * words and packs them into DWORDs only at the end. The item count, the font fields and the DWORD
 * alignment before each item must match what the dialog manager reads, or it misparses every later
 * item.
 */
#include "windows/gui/DialogTemplateBuilder.h"

#include <commctrl.h>

#include <string>

#include "platform/windows/WideText.h"

namespace torvane::windows {
namespace {

namespace style = resources::style;
namespace dialog_style = resources::dialog_style;
using resources::ControlClass;

bool Has(std::uint32_t styles, std::uint32_t flag) { return (styles & flag) != 0; }

// Appends WORDs to a byte-exact buffer, padding to DWORDs where the format wants it.
class TemplateWriter {
 public:
  void Word(unsigned value) { words_.push_back(static_cast<WORD>(value)); }
  void Dword(DWORD value) {
    Word(value & 0xFFFF);
    Word(value >> 16);
  }
  // Negative coordinates keep their two's-complement bits, so -1 becomes 0xFFFF; values outside
  // the 16-bit range wrap.
  void Short(int value) { Word(static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int16_t>(value)))); }
  void Text(const std::wstring& text) {
    for (wchar_t c : text) Word(static_cast<unsigned>(c));
    Word(0);
  }
  // The leading 0xFFFF marks that a numeric resource id follows instead of a string.
  void Ordinal(unsigned id) {
    Word(0xFFFF);
    Word(id);
  }
  // The buffer starts DWORD-aligned, so an even word count is a DWORD boundary.
  void AlignToDword() {
    if (words_.size() % 2 != 0) Word(0);
  }
  std::size_t Size() const { return words_.size(); }
  void Patch(std::size_t at, unsigned value) { words_[at] = static_cast<WORD>(value); }
  // Pads to an even count and packs each pair low word first, e.g. words {1, 0xFFFF} become
  // 0xFFFF0001, which keeps the words in the same order in memory.
  std::vector<DWORD> Dwords() {
    AlignToDword();
    std::vector<DWORD> out(words_.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = words_[2 * i] | static_cast<DWORD>(words_[2 * i + 1]) << 16;
    return out;
  }

 private:
  std::vector<WORD> words_;
};

}  // namespace

// Every control is a WS_CHILD, visible unless marked hidden; its kind then picks the class name
// and the class's own styles.
Win32ControlStyle ControlStyle(const resources::ControlTemplate& control) {
  Win32ControlStyle out;
  const std::uint32_t s = control.style;
  out.style = WS_CHILD;
  if (!Has(s, style::kHidden)) out.style |= WS_VISIBLE;
  if (Has(s, style::kDisabled)) out.style |= WS_DISABLED;
  if (Has(s, style::kTabStop)) out.style |= WS_TABSTOP;
  if (Has(s, style::kGroup)) out.style |= WS_GROUP;
  if (Has(s, style::kBorder)) out.style |= WS_BORDER;
  if (Has(s, style::kTransparent)) out.exStyle |= WS_EX_TRANSPARENT;
  switch (control.kind) {
    case ControlClass::Button:
      out.className = WC_BUTTONW;
      out.style |= static_cast<DWORD>(Has(s, style::kDefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      break;
    case ControlClass::Edit:
      out.className = WC_EDITW;
      out.style |= static_cast<DWORD>(Has(s, style::kCentered) ? ES_CENTER : ES_LEFT);
      if (Has(s, style::kMultiline)) out.style |= ES_MULTILINE;
      if (Has(s, style::kReadOnly)) out.style |= ES_READONLY;
      if (Has(s, style::kAutoHScroll)) out.style |= ES_AUTOHSCROLL;
      break;
    case ControlClass::Static:
      out.className = WC_STATICW;
      // A bitmap flag wins over an icon flag; only a plain text static gets SS_LEFT and the
      // no-prefix option.
      if (Has(s, style::kBitmap)) {
        out.style |= SS_BITMAP | SS_REALSIZECONTROL;
      } else if (Has(s, style::kIcon)) {
        out.style |= SS_ICON;
      } else {
        out.style |= SS_LEFT;
        if (Has(s, style::kNoPrefix)) out.style |= SS_NOPREFIX;
      }
      break;
    case ControlClass::ProgressBar: out.className = PROGRESS_CLASSW; break;
    case ControlClass::TabControl:
      out.className = WC_TABCONTROLW;
      // It lies beneath the controls placed on it: it must not paint over them.
      out.style |= WS_CLIPSIBLINGS;
      break;
  }
  return out;
}

DWORD DialogStyle(const resources::DialogTemplate& dialog) {
  const std::uint32_t s = dialog.style;
  // DS_SETFONT is always set because BuildDialogTemplate always writes the font fields, and the
  // dialog manager reads them only with this flag.
  DWORD out = DS_SETFONT | DS_CENTER;
  if (Has(s, dialog_style::kPopup)) out |= WS_POPUP;
  if (Has(s, dialog_style::kVisible)) out |= WS_VISIBLE;
  if (Has(s, dialog_style::kCaption)) out |= WS_CAPTION;
  if (Has(s, dialog_style::kSystemMenu)) out |= WS_SYSMENU;
  if (Has(s, dialog_style::kModalFrame)) out |= DS_MODALFRAME;
  return out;
}

DWORD DialogExStyle(const resources::DialogTemplate& dialog) {
  DWORD out = 0;
  if (Has(dialog.style, dialog_style::kAcceptFiles)) out |= WS_EX_ACCEPTFILES;
  if (Has(dialog.style, dialog_style::kAppWindow)) out |= WS_EX_APPWINDOW;
  return out;
}

std::vector<DWORD> BuildDialogTemplate(const resources::DialogTemplate& dialog) {
  using platform::windows::Utf8ToUtf16;
  TemplateWriter t;
  t.Word(1);       // dlgVer
  t.Word(0xFFFF);  // signature: the extended form
  t.Dword(0);      // helpID
  t.Dword(DialogExStyle(dialog));
  t.Dword(DialogStyle(dialog));
  // This count must equal the number of items written in the loop below.
  t.Word(static_cast<unsigned>(dialog.controls.size()));
  // The origin stays at 0,0 because DS_CENTER places the dialog.
  t.Short(0);
  t.Short(0);
  t.Short(dialog.width);
  t.Short(dialog.height);
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(Utf8ToUtf16(dialog.caption));
  t.Word(static_cast<unsigned>(dialog.fontPoints));
  t.Word(FW_NORMAL);
  t.Word(DEFAULT_CHARSET << 8);  // italic 0, then the character set
  t.Text(Utf8ToUtf16(dialog.fontName));

  for (const resources::ControlTemplate& control : dialog.controls) {
    // Each item must start on a DWORD boundary, and the text before it may end on an odd word.
    t.AlignToDword();
    const Win32ControlStyle s = ControlStyle(control);
    t.Dword(0);  // helpID
    t.Dword(s.exStyle);
    t.Dword(s.style);
    t.Short(control.rect.x);
    t.Short(control.rect.y);
    t.Short(control.rect.width);
    t.Short(control.rect.height);
    t.Dword(static_cast<DWORD>(control.id));
    t.Text(s.className);
    // An icon static names its icon by ordinal so the dialog manager loads it; a bitmap static
    // gets an empty title.
    if (control.kind == ControlClass::Static && Has(control.style, style::kIcon)) {
      t.Ordinal(static_cast<unsigned>(control.imageId));
    } else if (control.kind == ControlClass::Static && Has(control.style, style::kBitmap)) {
      t.Text(L"");
    } else {
      t.Text(Utf8ToUtf16(control.text));
    }
    t.Word(0);  // no creation data
  }
  return t.Dwords();
}

}  // namespace torvane::windows
