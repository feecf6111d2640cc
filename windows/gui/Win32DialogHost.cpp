/*
 * Hosts the program's dialogs on the Windows dialog manager and carries work from other threads to
 * the interface thread. RunModal and Open build an in-memory template and pass an Opening record
 * to DialogProc. On WM_INITDIALOG that record becomes a Win32DialogWindow, which is stored in the
 * dialog's DWLP_USER slot and added to windows_. Later messages go through Handle to the
 * app::CDialog, and WM_NCDESTROY deletes the window object. Posted tasks are queued under
 * tasksMutex_ and run when the message-only task window gets kRunTasks; while they run,
 * progress-bar positions are held back and applied once the batch ends.
 */
#include "windows/gui/Win32DialogHost.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/windows/WideText.h"
#include "resources/Pictures.h"
#include "resources/ResourceIds.h"
#include "windows/gui/DialogTemplateBuilder.h"
#include "windows/resources/Raster.h"

namespace torvane::windows {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr const wchar_t* kTaskWindowClass = L"TorvaneDialogHostTasks";

// Copies code unit by code unit; wchar_t is 16 bits on Windows, so UTF-16 text passes through
// unchanged in both directions.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::u16string U16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// Reads the full caption into a buffer with one extra slot for the terminator, then trims it to
// the count actually copied; an empty or unreadable window gives an empty string.
std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

// The logo (a bitmap static): the picture's shapes on the dialog's face colour, its text drawn over
// them in the dialog's font made bold, as large as fits its box.
HBITMAP MakeLogo(HWND dialog, HWND control, const resources::Picture& picture) {
  RECT box{};
  GetClientRect(control, &box);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  // A control with no area gets no bitmap, and the caller then sets a null image.
  if (width <= 0 || height <= 0) return nullptr;
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  const RasterImage shapes = RenderShapesOn(
      picture, width, height,
      resources::Rgba{GetRValue(face), GetGValue(face), GetBValue(face), 255});

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (bitmap == nullptr || bits == nullptr) return nullptr;
  // DIB rows are padded to a multiple of four bytes: a width of 10 gives 30 bytes of pixels,
  // rounded up to a stride of 32.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  auto* rows = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const resources::Rgba& c = shapes.At(x, y);
      std::uint8_t* p = rows + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }

  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  LOGFONTW dialogFont{};
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  // Without a dialog font, a default LOGFONTW with only the shell dialog face name is used.
  if (font == nullptr || GetObjectW(font, sizeof dialogFont, &dialogFont) == 0) {
    dialogFont = LOGFONTW{};
    lstrcpynW(dialogFont.lfFaceName, L"MS Shell Dlg", LF_FACESIZE);
  }
  // Shape coordinates are in the picture's own units; these factors scale them to the control's
  // pixels.
  const float sx = static_cast<float>(width) / picture.width;
  const float sy = static_cast<float>(height) / picture.height;
  SetBkMode(dc, TRANSPARENT);
  for (const resources::PictureShape& shape : picture.shapes) {
    if (shape.kind != resources::ShapeKind::Text) continue;
    RECT place{static_cast<LONG>(std::lround(shape.left * sx)), static_cast<LONG>(std::lround(shape.top * sy)),
               static_cast<LONG>(std::lround(shape.right * sx)), static_cast<LONG>(std::lround(shape.bottom * sy))};
    const std::wstring text = platform::windows::Utf8ToUtf16(shape.text);
    LOGFONTW bold = dialogFont;
    bold.lfWeight = FW_BOLD;
    bold.lfQuality = ANTIALIASED_QUALITY;
    HFONT fitted = nullptr;
    // Tries font heights from the full height of the text box downwards and keeps the first one
    // whose text fits the box's width.
    for (LONG size = place.bottom - place.top; size > 4; --size) {
      bold.lfHeight = -size;
      HFONT candidate = CreateFontIndirectW(&bold);
      HGDIOBJ old = SelectObject(dc, candidate);
      SIZE extent{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      SelectObject(dc, old);
      // The height test allows 30% overflow, because the measured extent includes internal
      // leading: for a 20-pixel box, an extent up to 26 pixels is accepted.
      if (extent.cx <= place.right - place.left && extent.cy <= (place.bottom - place.top) * 13 / 10) {
        fitted = candidate;
        break;
      }
      DeleteObject(candidate);
    }
    // Text that does not fit even at 5 pixels is left out, and the remaining text shapes are still
    // drawn.
    if (fitted == nullptr) continue;
    HGDIOBJ old = SelectObject(dc, fitted);
    SetTextColor(dc, RGB(shape.fill.r, shape.fill.g, shape.fill.b));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(fitted);
  }
  // The bitmap must be selected out of the memory DC before the DC is deleted, so that it can be
  // handed to the static control.
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  return bitmap;
}

}  // namespace

// Carries the request into DialogProc through WM_INITDIALOG's lParam. It lives on the caller's
// stack, and DialogProc fills in window so that Open can return the object it created.
struct Win32DialogHost::Opening {
  Win32DialogHost* host;
  const resources::DialogTemplate* dialogTemplate;
  app::CDialog* dialog;
  bool modal;
  Win32DialogWindow* window = nullptr;
};

// --- Win32DialogWindow -------------------------------------------------------------------------------

Win32DialogWindow::Win32DialogWindow(Win32DialogHost& host, HWND hwnd, app::CDialog& dialog, bool modal)
    : host_(host), hwnd_(hwnd), dialog_(dialog), modal_(modal) {}

// The window object owns the icons it set and the logo bitmap, so they are freed when WM_NCDESTROY
// deletes it.
Win32DialogWindow::~Win32DialogWindow() {
  if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
  if (logo_ != nullptr) DeleteObject(logo_);
}

HWND Win32DialogWindow::Control(int id) const {
  // Ids equal to resources::kIdStatic never resolve to a control, so every operation on such an id
  // does nothing, and queries report hidden, disabled or -1.
  if (id == resources::kIdStatic) return nullptr;
  return GetDlgItem(hwnd_, id);
}

void Win32DialogWindow::ShowControl(int id, bool show) {
  if (HWND c = Control(id)) ShowWindow(c, show ? SW_SHOW : SW_HIDE);
}

void Win32DialogWindow::EnableControl(int id, bool enable) {
  if (HWND c = Control(id)) EnableWindow(c, enable ? TRUE : FALSE);
}

bool Win32DialogWindow::IsControlVisible(int id) const {
  HWND c = Control(id);
  return c != nullptr && (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Win32DialogWindow::IsControlEnabled(int id) const {
  HWND c = Control(id);
  return c != nullptr && IsWindowEnabled(c) != FALSE;
}

void Win32DialogWindow::SetControlText(int id, const std::u16string& text) {
  if (HWND c = Control(id)) SetWindowTextW(c, Wide(text).c_str());
}

std::u16string Win32DialogWindow::ControlText(int id) const {
  HWND c = Control(id);
  return c == nullptr ? std::u16string() : U16(WindowText(c));
}

void Win32DialogWindow::SetBarRange(int id, int minimum, int maximum) {
  ApplyHeldBarPositions();  // in the order they were asked for
  if (HWND c = Control(id)) SendMessageW(c, PBM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
}

void Win32DialogWindow::SetBarPosition(int id, int position) {
  HWND c = Control(id);
  if (c == nullptr) return;
  // Outside a batch of posted tasks, the bar is set at once.
  if (!host_.RunningPostedTasks()) {
    SendMessageW(c, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    return;
  }
  // Within a batch, only one entry per bar is kept: posting 10, 20 and then 30 to bar 7 leaves a
  // single (7, 30).
  for (auto& held : heldBarPositions_) {
    if (held.first == id) {
      held.second = position;
      return;
    }
  }
  heldBarPositions_.emplace_back(id, position);
}

void Win32DialogWindow::ApplyHeldBarPositions() {
  // The list is moved out and then cleared, so it is empty again before any message is sent.
  const std::vector<std::pair<int, int>> held = std::move(heldBarPositions_);
  heldBarPositions_.clear();
  for (const auto& [id, position] : held) {
    if (HWND c = Control(id)) SendMessageW(c, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }
}

void Win32DialogWindow::InsertTab(int id, int index, const std::u16string& text) {
  HWND c = Control(id);
  if (c == nullptr) return;
  std::wstring label = Wide(text);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = label.data();
  SendMessageW(c, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void Win32DialogWindow::SelectTab(int id, int index) {
  if (HWND c = Control(id)) SendMessageW(c, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32DialogWindow::SelectedTab(int id) const {
  HWND c = Control(id);
  return c == nullptr ? -1 : static_cast<int>(SendMessageW(c, TCM_GETCURSEL, 0, 0));
}

bool Win32DialogWindow::HasSystemMenu() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & WS_SYSMENU) != 0; }

void Win32DialogWindow::AppendMenuSeparator() {
  if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

void Win32DialogWindow::AppendMenuItem(int command, const std::u16string& text) {
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(command), Wide(text).c_str());
  // The low four bits of a WM_SYSCOMMAND wParam belong to the system, so commands are stored and
  // compared without them.
  menuCommands_.push_back(command & 0xFFF0);
}

bool Win32DialogWindow::OwnsMenuCommand(int command) const {
  return std::find(menuCommands_.begin(), menuCommands_.end(), command & 0xFFF0) != menuCommands_.end();
}

void Win32DialogWindow::SetIcon(int pictureId) {
  HINSTANCE program = GetModuleHandleW(nullptr);
  auto load = [&](int sizeMetric) {
    const int size = GetSystemMetrics(sizeMetric);
    return static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(pictureId), IMAGE_ICON, size, size, 0));
  };
  HICON big = load(SM_CXICON);
  HICON small = load(SM_CXSMICON);
  // If either size fails to load, the window keeps its current icons and the new one is freed.
  if (big == nullptr || small == nullptr) {
    if (big != nullptr) DestroyIcon(big);
    if (small != nullptr) DestroyIcon(small);
    return;
  }
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  // The old icons are destroyed only after the window has been given the new ones, so it never
  // holds a destroyed handle.
  if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
  bigIcon_ = big;
  smallIcon_ = small;
}

void Win32DialogWindow::UpdateWindow() { ::UpdateWindow(hwnd_); }

void Win32DialogWindow::EndDialog(int result) {
  // Recorded before anything else so that Open can see that the dialog ended during its
  // initialisation; a modeless window is only hidden here, and Close destroys it.
  endRequested_ = true;
  endResult_ = result;
  if (modal_) {
    ::EndDialog(hwnd_, result);
  } else {
    ShowWindow(hwnd_, SW_HIDE);
  }
}

// --- Win32DialogHost ---------------------------------------------------------------------------------

Win32DialogHost::Win32DialogHost(resources::Language language) : language_(language) {
  wchar_t path[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  // The caption of ShowMessage boxes: the module path's file name without its extension.
  programName_ = std::filesystem::path(path).stem().wstring();

  HINSTANCE program = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = TaskWindowProc;
  windowClass.hInstance = program;
  windowClass.lpszClassName = kTaskWindowClass;
  RegisterClassExW(&windowClass);  // fails harmlessly when a second host registers it again
  // A message-only window: it is never shown, and it exists only to receive kRunTasks on this
  // thread; this is passed through to WM_NCCREATE.
  taskWindow_ = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, program, this);
}

Win32DialogHost::~Win32DialogHost() {
  if (taskWindow_ != nullptr) DestroyWindow(taskWindow_);
}

LRESULT CALLBACK Win32DialogHost::TaskWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The host pointer arrives in lpCreateParams and is kept in GWLP_USERDATA; messages that come
  // before it find null and get the default handling.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == kRunTasks) {
    if (auto* host = reinterpret_cast<Win32DialogHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
      host->RunPostedTasks();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Win32DialogHost::PostToInterface(std::function<void()> task) {
  {
    const std::lock_guard<std::mutex> lock(tasksMutex_);
    tasks_.push_back(std::move(task));
  }
  // Posted after the lock is released. Several posts can queue several messages, but the first run
  // empties the queue, so the later ones find nothing to do.
  PostMessageW(taskWindow_, kRunTasks, 0, 0);
}

void Win32DialogHost::RunPostedTasks() {
  if (runningTasks_) return;  // a task running a modal loop (a message box): the batch goes on after it
  // The flag also switches SetBarPosition into holding mode for the whole batch.
  runningTasks_ = true;
  for (;;) {
    std::function<void()> task;
    {
      const std::lock_guard<std::mutex> lock(tasksMutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, so a task can post further tasks, which this same loop then picks up.
    task();
  }
  runningTasks_ = false;
  // Applied after the flag is cleared, so these sends reach the bars directly.
  for (Win32DialogWindow* window : windows_) window->ApplyHeldBarPositions();
}

HWND Win32DialogHost::MessageOwner() const {
  // Searches from the innermost window outwards for one that is visible; with none, boxes and
  // dialogs are opened without an owner.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (IsWindowVisible((*it)->Handle())) return (*it)->Handle();
  }
  return nullptr;
}

void Win32DialogHost::Forget(Win32DialogWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

INT_PTR CALLBACK Win32DialogHost::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before WM_INITDIALOG find no window object in DWLP_USER and return FALSE.
  if (message == WM_INITDIALOG) {
    auto* opening = reinterpret_cast<Opening*>(lParam);
    Win32DialogHost& host = *opening->host;
    auto* window = new Win32DialogWindow(host, hwnd, *opening->dialog, opening->modal);
    SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(window));
    opening->window = window;
    host.windows_.push_back(window);
    for (const resources::ControlTemplate& control : opening->dialogTemplate->controls) {
      if ((control.style & resources::style::kBitmap) == 0) continue;
      const resources::Picture* picture = resources::FindPicture(control.imageId);
      // The logo has no id of its own: find its static by the place the template gives it.
      for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr && picture != nullptr;
           child = GetWindow(child, GW_HWNDNEXT)) {
        // The first bitmap-style static child receives the logo, and the window keeps the handle
        // so that its destructor can free it.
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP) continue;
        window->logo_ = MakeLogo(hwnd, child, *picture);
        SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(window->logo_));
        break;
      }
    }
    // Attached before OnInitDialog so that the dialog can already call the window during its
    // initialisation.
    opening->dialog->Attach(window);
    // TRUE lets the system give focus to the default control; FALSE means the dialog set the focus
    // itself.
    return opening->dialog->OnInitDialog() ? TRUE : FALSE;
  }
  auto* window = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (window == nullptr) return FALSE;
  // The last message the window receives, and it comes after WM_DESTROY has detached and forgotten
  // the object, so it is freed here and the slot is cleared.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    delete window;
    return FALSE;
  }
  return window->host_.Handle(*window, message, wParam, lParam);
}

INT_PTR Win32DialogHost::Handle(Win32DialogWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
  app::CDialog& dialog = window.Dialog();
  const HWND hwnd = window.Handle();
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (code == BN_CLICKED) {
        dialog.RouteCommand(id);  // a button, or OK and Cancel from Enter, Escape and the close box
      } else if (code == EN_CHANGE) {
        dialog.RouteEditChange(id);
      }
      // Every WM_COMMAND counts as handled, including notification codes other than clicks and
      // edit changes.
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code != TCN_SELCHANGE) return FALSE;
      dialog.RouteTabChange(static_cast<int>(header->idFrom));
      // A dialog procedure returns a notification's result through DWLP_MSGRESULT, not through its
      // return value.
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
      return TRUE;
    }
    case WM_SYSCOMMAND:
      if (!window.OwnsMenuCommand(static_cast<int>(wParam))) return FALSE;  // move, close, minimise: as usual
      dialog.RouteSysCommand(static_cast<int>(wParam));
      return TRUE;
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<std::u16string> paths;
      // An index of 0xFFFFFFFF asks for the number of dropped files.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        // The length excludes the terminator, so the buffer gets one more slot and is then trimmed
        // to the count copied.
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        paths.push_back(U16(path));
      }
      // Releases the drop handle before the dialog is called.
      DragFinish(drop);
      dialog.RouteDropFiles(paths);
      return TRUE;
    }
    case WM_PAINT: {
      // Paints only while minimised with an icon; otherwise FALSE leaves painting to the default
      // handling.
      if (!IsIconic(hwnd) || window.Icon() == nullptr) return FALSE;
      // Minimised: the icon, centred in the client area.
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      SendMessageW(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      RECT client{};
      GetClientRect(hwnd, &client);
      // Centres the icon, rounding up: a 37-pixel-wide client area and a 32-pixel icon give x =
      // (37 - 32 + 1) / 2 = 3.
      const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
      const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
      DrawIcon(dc, x, y, window.Icon());
      EndPaint(hwnd, &paint);
      return TRUE;
    }
    case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(window.Icon());
    case WM_DESTROY:
      // The dialog's own clean-up runs while its controls still exist.
      dialog.RouteDestroy();
      dialog.Attach(nullptr);
      Forget(&window);
      return FALSE;
    default: return FALSE;
  }
}

int Win32DialogHost::RunModal(const resources::DialogTemplate& dialogTemplate, app::CDialog& dialog) {
  // The template bytes must outlive the call, since the system reads them while creating the
  // dialog.
  const std::vector<DWORD> bytes = BuildDialogTemplate(dialogTemplate);
  Opening opening{this, &dialogTemplate, &dialog, true};
  // Blocks in the system's modal loop and returns the value given to EndDialog, or -1 if the
  // dialog could not be created.
  const INT_PTR result =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
                              MessageOwner(), DialogProc, reinterpret_cast<LPARAM>(&opening));
  return static_cast<int>(result);
}

Win32DialogWindow* Win32DialogHost::Open(const resources::DialogTemplate& dialogTemplate, app::CDialog& dialog,
                                         bool show) {
  std::vector<DWORD> bytes = BuildDialogTemplate(dialogTemplate);
  bytes[3] &= ~static_cast<DWORD>(WS_VISIBLE);  // the style: shown below, once initialised
  Opening opening{this, &dialogTemplate, &dialog, false};
  CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
                             MessageOwner(), DialogProc, reinterpret_cast<LPARAM>(&opening));
  // opening.window stays null when creation failed before WM_INITDIALOG, and then null is
  // returned; a dialog that ended in OnInitDialog is never shown.
  if (opening.window != nullptr && show && !opening.window->EndRequested()) {
    ShowWindow(opening.window->Handle(), SW_SHOW);
    ::UpdateWindow(opening.window->Handle());
  }
  return opening.window;
}

void Win32DialogHost::Close(Win32DialogWindow* window) {
  if (window != nullptr) DestroyWindow(window->Handle());
}

void Win32DialogHost::ShowMessage(std::u16string_view text) {
  MessageBoxW(MessageOwner(), Wide(text).c_str(), programName_.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void Win32DialogHost::ShowCaptionedMessage(std::u16string_view text, std::u16string_view caption) {
  MessageBoxW(MessageOwner(), Wide(text).c_str(), Wide(caption).c_str(), MB_OK);
}

std::optional<std::u16string> Win32DialogHost::ChooseFileToOpen(const app::OpenFileRequest& request) {
  // An installed chooser answers instead of the common dialog.
  if (fileChooser_) return fileChooser_(request);
  // Each label and pattern ends in a null, and the whole list ends in one more: {"Images",
  // "*.iso"} becomes "Images\0*.iso\0\0".
  std::wstring filter;
  for (const auto& [label, pattern] : request.filters) {
    filter += Wide(label);
    filter.push_back(L'\0');
    filter += Wide(pattern);
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  // A 32768-character buffer for the chosen path, starting with the initial name, cut short if
  // needed to leave room for a terminator.
  std::wstring file(32768, L'\0');
  const std::wstring initial = Wide(request.initialName);
  std::copy_n(initial.begin(), std::min(initial.size(), file.size() - 1), file.begin());
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = MessageOwner();
  open.lpstrFilter = request.filters.empty() ? nullptr : filter.c_str();
  open.nFilterIndex = 1;
  open.lpstrFile = file.data();
  open.nMaxFile = static_cast<DWORD>(file.size());
  open.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | (request.mustExist ? OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST : 0);
  // Cancelling, like any failure of the common dialog, gives no path.
  if (!GetOpenFileNameW(&open)) return std::nullopt;
  // Trims the buffer to the chosen path, up to its first null.
  file.resize(wcslen(file.c_str()));
  return U16(file);
}

}  // namespace torvane::windows
