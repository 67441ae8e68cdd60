#pragma once

#include <QPointer>

#include "relocator/file_operations.h"

class QLabel;
class QProgressDialog;
class QWidget;

namespace relocator {

// The progress window of a file operation; with names it shows the file
// and both folders, as the shell's full progress window does.
class TProgressForm : public IFileProgress {
 public:
  explicit TProgressForm(QWidget* parent) : parent_(parent) {}
  ~TProgressForm() override;

  void Begin(const QString& caption, int total, bool withNames) override;
  bool Step(int done, const QString& from, const QString& toFolder) override;
  void End() override;

  // Shows the window of the running operation at once; null when none runs.
  QWidget* Raise();

 private:
  QWidget* parent_;
  QPointer<QProgressDialog> dialog_;
  QLabel* label_ = nullptr;
  bool withNames_ = false;
};

}  // namespace relocator
