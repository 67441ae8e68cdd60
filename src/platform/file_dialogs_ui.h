/*
 * Implements the file dialog interface with Qt dialogs shown over the widget given at
 * construction, which is kept as a raw pointer.
 */
#pragma once

#include "platform/file_dialogs.h"

class QWidget;

// The file choosers as Qt dialogs.
class TWidgetFileDialogs : public IFileDialogs {
 public:
  explicit TWidgetFileDialogs(QWidget* parent) : parent_(parent) {}
  bool OpenFile(const TFileDialogRequest& request, QString& path) override;
  bool SaveFile(const TFileDialogRequest& request, QString& path) override;
  bool OpenFiles(const TFileDialogRequest& request, QStringList& paths) override;

 private:
  bool Run(const TFileDialogRequest& request, bool save, QString& path);
  QWidget* parent_;
};
