#include "platform/help_key_ui.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

int HelpTopicOf(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    const QVariant topic = widget->property(kHelpTopicProperty);
    if (topic.isValid()) {
      return topic.toInt();
    }
  }
  return -1;
}

THelpKeyFilter::THelpKeyFilter(THelpTopicOpener open, QObject* parent)
    : QObject(parent), open_(std::move(open)) {}

bool THelpKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) {
    return false;
  }
  // Claiming the override keeps a menu shortcut on F1 from opening the
  // contents as well; the key press that follows opens the topic.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) {
    focus = qobject_cast<QWidget*>(watched);
  }
  const int topic = HelpTopicOf(focus);
  if (topic >= 0 && open_) {
    open_(topic);
  }
  return true;
}
