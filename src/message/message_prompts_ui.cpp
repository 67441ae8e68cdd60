/*
 * Desktop form of IMessagePrompts on Qt: beeps through QApplication, a modal information box
 * parented to the given widget, warnings in the "trivalon.message" logging category, and pages
 * opened by the desktop's URL handler.
 */
#include "message/message_prompts_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lcMessage, "trivalon.message")
}  // namespace

void TWidgetMessagePrompts::Beep() {
  QApplication::beep();
}

void TWidgetMessagePrompts::MessageBox(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent_);
  box.exec();
}

void TWidgetMessagePrompts::LogFailure(const QString& text) {
  qCWarning(lcMessage).noquote() << text;
}

bool TWidgetMessagePrompts::OpenPage(const QString& file) {
  // A missing file returns false before the desktop is asked at all.
  if (!QFileInfo(file).isFile()) {
    return false;
  }
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}
