#include "message/message_prompts_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

void TWidgetMessagePrompts::Beep() {
  QApplication::beep();
}

void TWidgetMessagePrompts::MessageBox(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent_);
  box.exec();
}

bool TWidgetMessagePrompts::OpenPage(const QString& file) {
  if (!QFileInfo(file).isFile()) {
    return false;
  }
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}
