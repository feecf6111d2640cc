/*
 * Records and dismisses the message boxes and About dialog shown during a test, builds the main
 * dialog on the Qt host, and waits on conditions with a time limit. The watcher sees each shown
 * widget through the application-wide filter. MainDialog lets the test configure the fake camera
 * before the dialog object is made from it, then opens the window.
 */
#include "tests/gui/DialogTestSupport.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

namespace torvane::gui::testing {

bool ModalWatcher::eventFilter(QObject* object, QEvent* event) {
  // Only widgets' events are looked at: the host's wake-ups come from workers through Qt's queue, whose
  // locking ThreadSanitizer cannot see, and reading them here would show as a race.
  if (!object->isWidgetType() || event->type() != QEvent::Show) return false;
  if (auto* box = qobject_cast<QMessageBox*>(object)) {
    // The probe runs now, while the box is shown and before it is dismissed.
    ShownBox shown{box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                   QThread::currentThread() == qApp->thread(), probe ? probe() : QString()};
    boxes.push_back(shown);
    // Queued so the click arrives once the box's own event loop runs, not during its Show event.
    QMetaObject::invokeMethod(
        box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
  } else if (auto* window = dynamic_cast<QtDialogWindow*>(object);
             window != nullptr && window->Template().id == resources::kAboutDialog) {
    dialogCaptions.push_back(window->windowTitle());
    std::vector<QString> labels;
    for (auto* label : window->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) labels.push_back(label->text());
    }
    dialogTexts.push_back(labels);
    QMetaObject::invokeMethod(
        window, [window] { qobject_cast<QPushButton*>(window->Control(resources::kIdOk))->click(); },
        Qt::QueuedConnection);
  }
  // Returning false lets every event continue to its target.
  return false;
}

MainDialog::MainDialog(resources::Language language, app::DialogOperations operations,
                       const std::function<void(FakeCamera&)>& setUp)
    : host(language) {
  // This runs before the dialog is built, so the dialog sees the configured camera.
  if (setUp) setUp(camera);
  dialog = std::make_unique<app::CTorvane_testDlg>(host, camera, std::move(operations));
  window = host.Open(resources::MainDialogTemplate(language), *dialog, true);
}

MainDialog::~MainDialog() { CloseWindow(); }

void MainDialog::CloseWindow() {
  if (window != nullptr) host.Close(window);
  // Cleared so the destructor's call after an explicit close does nothing.
  window = nullptr;
}

void MainDialog::Click(int id) {
  QTest::mouseClick(Control(id), Qt::LeftButton);
}

void MainDialog::SelectTabByMouse(int index) {
  QTabBar* bar = ControlAs<QTabWidget>(resources::kTabControl)->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

// qWaitFor processes events and returns false if done is still false after 5000 ms.
bool ProcessUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

}  // namespace torvane::gui::testing
