#pragma once

// Acting on modal dialogs in form tests the way a person would.

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs `user` once the next modal dialog is up.
inline void WhenShown(std::function<void()> user) {
  QTimer::singleShot(0, qApp, std::move(user));
}

inline void Type(QWidget* widget, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}
