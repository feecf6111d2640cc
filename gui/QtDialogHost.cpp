/*
 * Builds Qt widgets from the shared dialog templates and routes the user's actions back to the
 * application's dialog object. The host keeps its open windows as a stack, each parented to the
 * window opened before it. Opening attaches the dialog, runs its initialisation, and then shows
 * the window or runs it modally; Close runs the dialog's clean-up, detaches it and deletes the
 * window. A window builds one widget per template control and keeps the first widget for each
 * non-static id, so later calls can find it by id. Clicks, edit changes, tab changes, menu choices
 * and dropped files go to the dialog. Work from other threads reaches the interface thread through
 * a locked queue, which a posted event only wakes.
 */
#include "gui/QtDialogHost.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>

#include "gui/Pictures.h"
#include "resources/DialogUnits.h"
#include "resources/Pictures.h"
#include "resources/ResourceIds.h"

namespace torvane::gui {
namespace {

using resources::ControlClass;
namespace style = resources::style;

// The dialog font is requested by family name; Qt substitutes another family when this one is not
// installed.
constexpr char kDialogFontFamily[] = "WenQuanYi Micro Hei";

// Converts from the view's size rather than a terminating zero, so a view that is not terminated,
// or holds embedded zero characters, converts whole.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

// True when any bit of `flag` is set in `styles`, so a flag of several bits counts as present on a
// partial match.
bool Has(std::uint32_t styles, std::uint32_t flag) { return (styles & flag) != 0; }

QRect ToPixels(const resources::DialogRect& rect, double dpi) {
  const resources::PixelRect p = resources::DialogUnitsToPixels(rect, dpi);
  return QRect(p.x, p.y, p.width, p.height);
}

}  // namespace

// --- QtDialogWindow ---------------------------------------------------------------------------------

QtDialogWindow::QtDialogWindow(QtDialogHost& host, const resources::DialogTemplate& dialogTemplate,
                               app::CDialog& dialog, QWidget* parent)
    : QDialog(parent), host_(host), template_(dialogTemplate), dialog_(dialog) {
  setWindowTitle(ToQString(template_.caption));
  QFont font(QString::fromLatin1(kDialogFontFamily));
  font.setPointSizeF(template_.fontPoints);
  setFont(font);
  setSizeGripEnabled(false);
  setAcceptDrops(Has(template_.style, resources::dialog_style::kAcceptFiles));
  // The dpi comes from the parent's screen when stacked over another window, else the primary
  // screen, else the reference dpi when no screen is known.
  const QScreen* screen = parent != nullptr ? parent->screen() : QApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : resources::kReferenceDpi;
  // The window is sized from the template's width and height in dialog units, converted per axis;
  // with the size grip off, this size stays fixed.
  setFixedSize(resources::DialogUnitsToPixelsX(template_.width, dpi),
               resources::DialogUnitsToPixelsY(template_.height, dpi));
  // The controls are built at the same dpi as the window, so their pixel rectangles line up with
  // its size.
  CreateControls(dpi);
}

void QtDialogWindow::CreateControls(double dpi) {
  std::vector<QWidget*> inOrder;
  for (const resources::ControlTemplate& control : template_.controls) {
    QWidget* widget = CreateControl(control, dpi);
    widget->setGeometry(ToPixels(control.rect, dpi));
    widget->setVisible(!Has(control.style, style::kHidden));
    widget->setEnabled(!Has(control.style, style::kDisabled));
    // Static ids are never registered, and on a duplicate id the first control wins, so
    // Control(id) finds the earlier one.
    if (control.id != resources::kIdStatic && controls_.find(control.id) == controls_.end()) {
      controls_[control.id] = widget;
    }
    inOrder.push_back(widget);
  }
  // Template order is stacking order: the first control lies on top, the tab control at the bottom.
  for (auto it = inOrder.rbegin(); it != inOrder.rend(); ++it) (*it)->raise();
  // Chains the tab stops in template order, as CreateControl appended them; with fewer than two
  // stops nothing is chained.
  for (std::size_t i = 1; i < tabStops_.size(); ++i) setTabOrder(tabStops_[i - 1], tabStops_[i]);
}

QWidget* QtDialogWindow::CreateControl(const resources::ControlTemplate& control, double dpi) {
  const QString text = ToQString(control.text);
  const int id = control.id;
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlClass::Button: {
      auto* button = new QPushButton(text, this);
      // With autoDefault off, focusing a button does not make it the default; only the template's
      // default-button style does.
      button->setAutoDefault(false);
      button->setDefault(Has(control.style, style::kDefaultButton));
      connect(button, &QPushButton::clicked, this, [this, id] { dialog_.RouteCommand(id); });
      widget = button;
      break;
    }
    case ControlClass::Edit: {
      auto* edit = new QLineEdit(text, this);
      if (Has(control.style, style::kReadOnly)) {
        // A read-only edit shows the dialog's background, as on the platform.
        edit->setReadOnly(true);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
      }
      edit->setFrame(Has(control.style, style::kBorder));
      if (Has(control.style, style::kCentered)) edit->setAlignment(Qt::AlignCenter);
      // textChanged fires for changes made from code as well, so SetControlText on an edit also
      // routes an edit change to the dialog.
      connect(edit, &QLineEdit::textChanged, this, [this, id] { dialog_.RouteEditChange(id); });
      widget = edit;
      break;
    }
    case ControlClass::Static: {
      auto* label = new QLabel(this);
      const QRect box = ToPixels(control.rect, dpi);
      // When the picture id is not found, the label stays empty and does not fall back to text.
      if (Has(control.style, style::kBitmap) || Has(control.style, style::kIcon)) {
        if (const resources::Picture* picture = resources::FindPicture(control.imageId)) {
          // An icon is drawn at the system's icon size; a bitmap fills its place.
          const int iconSize = 32;
          const bool isIcon = Has(control.style, style::kIcon);
          // For example, a bitmap in a 40 by 20 pixel box renders at 40 by 20, while an icon
          // renders at 32 by 32 whatever its box.
          label->setPixmap(QPixmap::fromImage(RenderPicture(*picture, isIcon ? iconSize : box.width(),
                                                            isIcon ? iconSize : box.height())));
        }
      } else {
        // Plain text, so template text is never read as rich-text markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
      }
      widget = label;
      break;
    }
    case ControlClass::ProgressBar: {
      auto* bar = new QProgressBar(this);
      // Runs from 0 to 100 until the dialog sets its own range through SetBarRange.
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
    case ControlClass::TabControl: {
      auto* tabs = new QTabWidget(this);
      // InsertTab and SelectTab block this widget's signals, so only the user's tab changes reach
      // the dialog.
      connect(tabs, &QTabWidget::currentChanged, this, [this, id] { dialog_.RouteTabChange(id); });
      widget = tabs;
      break;
    }
  }
  const bool tabStop = Has(control.style, style::kTabStop);
  // Static controls never take focus. A tab stop takes focus by tab or click, and any other
  // control by click only.
  if (control.kind == ControlClass::Static) {
    widget->setFocusPolicy(Qt::NoFocus);
  } else {
    widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  }
  // Kept in creation order; CreateControls turns this list into the tab chain, and
  // GiveInitialFocus scans it.
  if (tabStop) tabStops_.push_back(widget);
  return widget;
}

// Returns nullptr for an unknown id, which every accessor below treats as doing nothing or giving
// an empty answer.
QWidget* QtDialogWindow::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void QtDialogWindow::ShowControl(int id, bool show) {
  if (QWidget* w = Control(id)) w->setVisible(show);
}

void QtDialogWindow::EnableControl(int id, bool enable) {
  if (QWidget* w = Control(id)) w->setEnabled(enable);
}

// isHidden reports the control's own hidden flag, not whether the window is shown, so a control
// counts as visible before the dialog appears.
bool QtDialogWindow::IsControlVisible(int id) const {
  const QWidget* w = Control(id);
  return w != nullptr && !w->isHidden();
}

bool QtDialogWindow::IsControlEnabled(int id) const {
  const QWidget* w = Control(id);
  return w != nullptr && !w->testAttribute(Qt::WA_Disabled);
}

// Only edits, buttons and labels take text; progress bars and tab controls ignore it.
void QtDialogWindow::SetControlText(int id, const std::u16string& text) {
  QWidget* w = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(ToQString(text));
  } else if (auto* button = qobject_cast<QPushButton*>(w)) {
    button->setText(ToQString(text));
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(ToQString(text));
  }
}

// Returns empty text for progress bars, tab controls and unknown ids.
std::u16string QtDialogWindow::ControlText(int id) const {
  const QWidget* w = Control(id);
  if (const auto* edit = qobject_cast<const QLineEdit*>(w)) return ToU16(edit->text());
  if (const auto* button = qobject_cast<const QPushButton*>(w)) return ToU16(button->text());
  if (const auto* label = qobject_cast<const QLabel*>(w)) return ToU16(label->text());
  return {};
}

void QtDialogWindow::SetBarRange(int id, int minimum, int maximum) {
  if (auto* bar = qobject_cast<QProgressBar*>(Control(id))) bar->setRange(minimum, maximum);
}

void QtDialogWindow::SetBarPosition(int id, int position) {
  // A position outside the range is clamped to it, as a progress control does; QProgressBar would
  // ignore it and keep the bar where it was.
  if (auto* bar = qobject_cast<QProgressBar*>(Control(id))) {
    // For example, with a range of 0 to 100, a position of 150 shows 100 and a position of -5
    // shows 0.
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  }
}

void QtDialogWindow::InsertTab(int id, int index, const std::u16string& text) {
  if (auto* tabs = qobject_cast<QTabWidget*>(Control(id))) {
    // The blocker keeps the insertion from reporting a tab change to the dialog; it lifts when the
    // scope ends.
    const QSignalBlocker quiet(tabs);
    auto* page = new QWidget(tabs);
    page->setAutoFillBackground(false);
    tabs->insertTab(index, page, ToQString(text));
  }
}

void QtDialogWindow::SelectTab(int id, int index) {
  if (auto* tabs = qobject_cast<QTabWidget*>(Control(id))) {
    const QSignalBlocker quiet(tabs);
    // Selecting from code is not routed back to the dialog, unlike a user's click.
    tabs->setCurrentIndex(index);
  }
}

int QtDialogWindow::SelectedTab(int id) const {
  // Returns -1 when the id is not a tab control, the same value Qt gives for a tab control with no
  // tabs.
  if (const auto* tabs = qobject_cast<const QTabWidget*>(Control(id))) return tabs->currentIndex();
  return -1;
}

bool QtDialogWindow::HasSystemMenu() const { return Has(template_.style, resources::dialog_style::kSystemMenu); }

// A command of 0 marks a separator in menu_, so contextMenuEvent never sends 0 as a command.
void QtDialogWindow::AppendMenuSeparator() { menu_.emplace_back(0, QString()); }

void QtDialogWindow::AppendMenuItem(int command, const std::u16string& text) {
  menu_.emplace_back(command, ToQString(text));
}

void QtDialogWindow::SetIcon(int pictureId) {
  // Only the application icon is known here; any other picture id is ignored.
  if (pictureId == resources::kAppIcon) setWindowIcon(ProgramIcon());
}

void QtDialogWindow::UpdateWindow() {
  // repaint draws at once rather than scheduling, so changes show before control returns to the
  // event loop; a hidden window is left alone.
  if (isVisible()) repaint();
}

// The flag is recorded before done(), so Open and RunModal can tell that a dialog ended during its
// initialisation, and RunModal can read the result afterwards.
void QtDialogWindow::EndDialog(int result) {
  endRequested_ = true;
  endResult_ = result;
  QDialog::done(result);
}

// Acts only when the dialog asked for it: focus goes to the first tab stop that is neither hidden
// nor disabled, and with none, focus is left to Qt.
void QtDialogWindow::GiveInitialFocus(bool toFirstTabStop) {
  if (!toFirstTabStop) return;
  for (QWidget* w : tabStops_) {
    if (!w->isHidden() && w->isEnabled()) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

// OK and Cancel, wherever Qt raises them, go to the dialog as commands instead of closing the
// window themselves.
void QtDialogWindow::accept() { dialog_.RouteCommand(resources::kIdOk); }
void QtDialogWindow::reject() { dialog_.RouteCommand(resources::kIdCancel); }

void QtDialogWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    reject();
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Enter presses the focused push button, otherwise the dialog's OK.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      accept();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

// Builds the menu afresh from menu_ each time; with no items, the event is ignored so that it
// passes on to the parent widget.
void QtDialogWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (menu_.empty()) {
    event->ignore();
    return;
  }
  QMenu menu(this);
  for (const auto& [command, text] : menu_) {
    if (command == 0) {
      menu.addSeparator();
    } else {
      menu.addAction(text)->setData(command);
    }
  }
  // Dismissing the menu returns no action, so nothing is routed.
  if (QAction* chosen = menu.exec(event->globalPos())) dialog_.RouteSysCommand(chosen->data().toInt());
}

// A drag is accepted when at least one of its URLs is a local file; otherwise the drop is refused.
void QtDialogWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (url.isLocalFile()) {
        event->acceptProposedAction();
        return;
      }
    }
  }
}

// Only local files are passed on, in the drag's order; other URLs in a mixed drop are left out.
void QtDialogWindow::dropEvent(QDropEvent* event) {
  std::vector<std::u16string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(ToU16(url.toLocalFile()));
  }
  event->acceptProposedAction();
  dialog_.RouteDropFiles(paths);
}

// --- QtDialogHost -----------------------------------------------------------------------------------

QtDialogHost::QtDialogHost(resources::Language language) : language_(language) {}

QtDialogHost::~QtDialogHost() = default;

QtDialogWindow* QtDialogHost::Open(const resources::DialogTemplate& dialogTemplate, app::CDialog& dialog, bool show) {
  // Each new window is parented to the last one opened, so it stacks over that window.
  QWidget* parent = windows_.empty() ? nullptr : windows_.back();
  auto* window = new QtDialogWindow(*this, dialogTemplate, dialog, parent);
  windows_.push_back(window);
  // Attach comes before OnInitDialog, so the dialog's initialisation can reach its controls.
  dialog.Attach(window);
  const bool focusFirst = dialog.OnInitDialog();
  window->GiveInitialFocus(focusFirst);
  // A dialog that called EndDialog during its initialisation is never shown.
  if (show && !window->EndRequested()) window->show();
  return window;
}

void QtDialogHost::Close(QtDialogWindow* window) {
  // The dialog's own clean-up runs while its controls still exist, as on the platform.
  window->Dialog().RouteDestroy();
  window->Dialog().Attach(nullptr);
  // Removes only the first match before deleting the window and the widgets it owns.
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (*it == window) {
      windows_.erase(it);
      break;
    }
  }
  delete window;
}

// The window opens hidden; exec then shows it and runs a nested event loop until EndDialog calls
// done. A dialog that ended during initialisation skips the loop and still returns its result.
int QtDialogHost::RunModal(const resources::DialogTemplate& dialogTemplate, app::CDialog& dialog) {
  QtDialogWindow* window = Open(dialogTemplate, dialog, false);
  if (!window->EndRequested()) window->exec();
  const int result = window->EndResult();
  // The result is read before Close, because Close deletes the window that holds it.
  Close(window);
  return result;
}

// The most recently opened visible window owns a message box; nullptr makes the box a window of
// its own.
QWidget* QtDialogHost::MessageOwner() const {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if ((*it)->isVisible()) return *it;
  }
  return nullptr;
}

// A warning box titled with the application's name, which blocks until it is dismissed.
void QtDialogHost::ShowMessage(std::u16string_view text) {
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), ToQString(text), QMessageBox::Ok,
                  MessageOwner());
  box.exec();
}

void QtDialogHost::ShowCaptionedMessage(std::u16string_view text, std::u16string_view caption) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text), QMessageBox::Ok, MessageOwner());
  box.exec();
}

std::optional<std::u16string> QtDialogHost::ChooseFileToOpen(const app::OpenFileRequest& request) {
  // An installed chooser replaces the system dialog entirely.
  if (fileChooser_) return fileChooser_(request);
  QStringList filters;
  // Qt takes each label as a name filter and reads its patterns from the label's parenthesised
  // part, e.g. "Images (*.bin)".
  for (const auto& [label, pattern] : request.filters) filters << ToQString(label);
  QFileDialog dialog(nullptr);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  // The first filter is preselected.
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
  // Cancelling, or accepting with nothing chosen, gives no path; when several files are chosen,
  // only the first is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToU16(dialog.selectedFiles().front());
}

// The task itself never travels inside a Qt event: it waits in posted_, handed over under postedMutex_,
// and the event is only a wake-up that the host never reads. Qt's own locking around its event queue is
// invisible to ThreadSanitizer (Debian's Qt is not instrumented), so a task carried in the event would
// show as a race between the worker that built it and the interface thread that runs it.
void QtDialogHost::PostToInterface(std::function<void()> task) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
  }
  // The event is posted after the lock is released; the queue keeps the order, and the event only
  // wakes the interface thread.
  QCoreApplication::postEvent(this, new QEvent(kRunPostedTask));
}

void QtDialogHost::customEvent(QEvent* /*wakeUp*/) {
  // One wake-up per task, taken in order; a task that runs a modal loop lets the later ones run in it.
  std::function<void()> task;
  {
    std::lock_guard lock(postedMutex_);
    // The guard makes a wake-up with nothing left to run return without effect.
    if (posted_.empty()) return;
    task = std::move(posted_.front());
    posted_.pop_front();
  }
  // The task runs outside the lock, so it can post further tasks, or run a modal loop whose
  // wake-ups take the lock again, without deadlock.
  task();
}

}  // namespace torvane::gui
