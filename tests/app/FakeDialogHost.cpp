/*
 * Implements the toolkit-free window and host declared in the header. FakeWindow builds a map of
 * control states from the dialog template, records every show, enable, text, range and position
 * call in order, and checks each access against the thread that made the host. FakeHost opens
 * windows from the template for its language and routes a dialog's initialisation and destruction
 * around Attach. Posted calls wait in a mutex-guarded deque that only RunPosted empties, with a
 * condition variable waking waiters. Each message box is recorded, runs the optional whileBoxOpen
 * hook and then drains the queue, standing in for a modal loop.
 */
#include "tests/app/FakeDialogHost.h"

#include <algorithm>
#include <ostream>

#include "app/Text.h"

namespace torvane::app::testing {

using resources::ControlClass;

// The names follow the order of WindowCall::Kind; a new kind needs its name here at the same
// place.
void PrintTo(const WindowCall& call, std::ostream* os) {
  static const char* const kinds[] = {"Show", "Enable", "Text", "Range", "Position"};
  *os << kinds[static_cast<int>(call.kind)] << '(' << call.id << ", " << call.a << ", " << call.b << ", \""
      << Utf16ToUtf8(call.text) << "\")";
}

FakeWindow::FakeWindow(const resources::DialogTemplate& dialogTemplate, CDialog& dialog,
                       std::thread::id interfaceThread)
    : dialog_(dialog), interfaceThread_(interfaceThread) {
  for (const resources::ControlTemplate& c : dialogTemplate.controls) {
    if (controls_.count(c.id) != 0) continue;  // the first control with an id is the one addressed
    // The template's style bits decide the start state: kHidden clears visible and kDisabled
    // clears enabled.
    Control control{c.kind};
    control.visible = (c.style & resources::style::kHidden) == 0;
    control.enabled = (c.style & resources::style::kDisabled) == 0;
    control.text = Utf8ToUtf16(c.text);
    controls_.emplace(c.id, control);
  }
}

void FakeWindow::CheckThread() const {
  if (std::this_thread::get_id() != interfaceThread_) ADD_FAILURE() << "a window call off the interface thread";
}

// An unknown id gives none_: invisible, disabled, empty text, range 0 to 0, no tab. Setters check
// count first so none_ keeps these values.
FakeWindow::Control& FakeWindow::Find(int id) {
  const auto it = controls_.find(id);
  return it == controls_.end() ? none_ : it->second;
}

const FakeWindow::Control& FakeWindow::Find(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? none_ : it->second;
}

void FakeWindow::ShowControl(int id, bool show) {
  CheckThread();
  // Recorded even for an unknown id, so tests of order see every call the dialog made.
  calls_.push_back({WindowCall::Kind::Show, id, show});
  if (controls_.count(id) != 0) Find(id).visible = show;
}

void FakeWindow::EnableControl(int id, bool enable) {
  CheckThread();
  calls_.push_back({WindowCall::Kind::Enable, id, enable});
  if (controls_.count(id) != 0) Find(id).enabled = enable;
}

bool FakeWindow::IsControlVisible(int id) const {
  CheckThread();
  return Find(id).visible;
}

bool FakeWindow::IsControlEnabled(int id) const {
  CheckThread();
  return Find(id).enabled;
}

void FakeWindow::SetControlText(int id, const std::u16string& text) {
  CheckThread();
  calls_.push_back({WindowCall::Kind::Text, id, 0, 0, text});
  if (controls_.count(id) == 0) return;
  Control& control = Find(id);
  // Setting the same text again raises no change notification.
  const bool changed = control.text != text;
  control.text = text;
  // An edit reports a change of its text, whoever made it; the dialog decides whether to act on it.
  if (changed && control.kind == ControlClass::Edit) dialog_.RouteEditChange(id);
}

std::u16string FakeWindow::ControlText(int id) const {
  CheckThread();
  return Find(id).text;
}

void FakeWindow::SetBarRange(int id, int minimum, int maximum) {
  CheckThread();
  calls_.push_back({WindowCall::Kind::Range, id, minimum, maximum});
  if (controls_.count(id) == 0) return;
  Find(id).minimum = minimum;
  Find(id).maximum = maximum;
}

void FakeWindow::SetBarPosition(int id, int position) {
  CheckThread();
  calls_.push_back({WindowCall::Kind::Position, id, position});
  if (controls_.count(id) == 0) return;
  Control& bar = Find(id);
  // The stored position is clamped, the recorded one is not: 150 in the default 0 to 100 range
  // stores 100 but records 150.
  bar.position = std::clamp(position, bar.minimum, bar.maximum);
}

void FakeWindow::InsertTab(int id, int index, const std::u16string& text) {
  CheckThread();
  if (controls_.count(id) == 0) return;
  auto& tabs = Find(id).tabs;
  // The index is clamped to 0..size, so inserting at 7 into two tabs appends it as the third.
  tabs.insert(tabs.begin() + std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(tabs.size())), text);
}

void FakeWindow::SelectTab(int id, int index) {
  CheckThread();
  if (controls_.count(id) == 0) return;
  Control& tab = Find(id);
  // An index outside the tabs leaves the selection as it was.
  if (index >= 0 && static_cast<std::size_t>(index) < tab.tabs.size()) tab.selectedTab = index;
}

int FakeWindow::SelectedTab(int id) const {
  CheckThread();
  return Find(id).selectedTab;
}

void FakeWindow::EndDialog(int result) {
  CheckThread();
  // Only records the result; the window stays until the host closes it.
  endResult_ = result;
}

std::vector<WindowCall> FakeWindow::CallsOn(int id) const {
  std::vector<WindowCall> out;
  for (const WindowCall& call : calls_) {
    if (call.id == id) out.push_back(call);
  }
  return out;
}

FakeHost::FakeHost(resources::Language language) : language_(language), interfaceThread_(std::this_thread::get_id()) {}

FakeHost::~FakeHost() = default;

FakeWindow* FakeHost::Open(CDialog& dialog) {
  const resources::DialogTemplate* dialogTemplate = resources::FindDialogTemplate(dialog.TemplateId(), language_);
  if (dialogTemplate == nullptr) {
    ADD_FAILURE() << "no template " << dialog.TemplateId();
    return nullptr;
  }
  // The host owns the window, so the returned pointer stays valid until Close.
  windows_.push_back(std::make_unique<FakeWindow>(*dialogTemplate, dialog, interfaceThread_));
  FakeWindow* window = windows_.back().get();
  // Attached before OnInitDialog, so initialisation can reach its controls.
  dialog.Attach(window);
  dialog.OnInitDialog();
  return window;
}

void FakeHost::Close(FakeWindow* window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->get() != window) continue;
    // The dialog's own clean-up runs while its controls still exist, as on the platform.
    window->Dialog().RouteDestroy();
    // Detached after the dialog's clean-up, so calls posted later find no window.
    window->Dialog().Attach(nullptr);
    // This destroys the FakeWindow; the caller's pointer is now dangling.
    windows_.erase(it);
    return;
  }
}

int FakeHost::RunModal(const resources::DialogTemplate&, CDialog& dialog) {
  // The user presses OK at once, unless the dialog ended during its initialisation.
  FakeWindow* window = Open(dialog);
  // Runs whatever initialisation posted before OK is pressed.
  RunPosted();
  if (!window->Ended()) dialog.RouteCommand(1);
  // 0 if the dialog never ended.
  const int result = window->EndResult().value_or(0);
  Close(window);
  return result;
}

void FakeHost::Box(ShownBox box) {
  box.onInterfaceThread = std::this_thread::get_id() == interfaceThread_;
  if (!box.onInterfaceThread) ADD_FAILURE() << "a message box off the interface thread";
  boxes.push_back(box);
  if (whileBoxOpen) whileBoxOpen(box);
  RunPosted();  // the box's own loop; then the user presses OK
}

void FakeHost::ShowMessage(std::u16string_view text) { Box({std::u16string(text), std::nullopt}); }

void FakeHost::ShowCaptionedMessage(std::u16string_view text, std::u16string_view caption) {
  Box({std::u16string(text), std::u16string(caption)});
}

std::optional<std::u16string> FakeHost::ChooseFileToOpen(const OpenFileRequest& request) {
  ++fileDialogs;
  if (!chooseFile) {
    ADD_FAILURE() << "the open-file dialog was not expected";
    return std::nullopt;
  }
  return chooseFile(request);
}

void FakeHost::PostToInterface(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  // Notified after the lock is released, so a woken waiter does not block on it at once.
  posted_.notify_all();
}

int FakeHost::RunPosted() {
  int ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so a task may post more calls, which this loop then picks up, and
    // workers can post while it runs.
    task();
    ++ran;
  }
}

bool FakeHost::RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    RunPosted();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lock(mutex_);
    // Sleeps at most 5 ms per round, so a done condition that turns true without a post is still
    // seen within about 5 ms.
    posted_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !queue_.empty(); });
  }
}

bool FakeHost::WaitForPending(std::size_t count) {
  std::unique_lock lock(mutex_);
  // Only counts; nothing is run, so the queued calls stay pending.
  return posted_.wait_for(lock, std::chrono::seconds(5), [&] { return queue_.size() >= count; });
}

std::size_t FakeHost::PendingPosts() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::vector<std::u16string> FakeHost::BoxTexts() const {
  std::vector<std::u16string> texts;
  for (const ShownBox& box : boxes) texts.push_back(box.text);
  return texts;
}

}  // namespace torvane::app::testing
