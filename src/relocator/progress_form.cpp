/*
 * Implements the progress window behind the file operations: Begin creates a fresh window-modal
 * progress dialog, Step updates its value and optional file lines and reports whether to go on,
 * and End closes and deletes it. Raise lets the prompts parent their boxes to the dialog.
 */
#include "relocator/progress_form.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressDialog>
#include <algorithm>

namespace relocator {
namespace {

constexpr int kLabelWidth = 460;

QString Elided(const QFontMetrics& metrics, const QString& text) {
  return metrics.elidedText(text, Qt::ElideMiddle, kLabelWidth);
}

}  // namespace

TProgressForm::~TProgressForm() {
  End();
}

void TProgressForm::Begin(const QString& caption, int total, bool withNames) {
  // A new Begin first ends any dialog still open, so at most one exists.
  End();
  withNames_ = withNames;
  dialog_ = new QProgressDialog(parent_);
  dialog_->setWindowTitle(caption);
  // Left-aligned and of fixed width, so the lines do not jump from file to file.
  label_ = new QLabel(dialog_);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setFixedWidth(kLabelWidth + 40);
  label_->setMinimumHeight(label_->fontMetrics().lineSpacing() * (withNames ? 3 : 1));
  dialog_->setLabel(label_);
  dialog_->setLabelText(caption + QStringLiteral(" ..."));
  dialog_->setCancelButtonText(QStringLiteral("Cancel"));
  dialog_->setWindowModality(Qt::WindowModal);
  // Reaching the maximum neither hides nor resets the dialog; only End removes it.
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumWidth(kLabelWidth + 60);
  // Short operations finish before a window would only flicker.
  dialog_->setMinimumDuration(400);
  // A total of 0 would give a busy indicator; the range becomes 0..1 instead.
  dialog_->setRange(0, total > 0 ? total : 1);
  dialog_->setValue(0);
}

bool TProgressForm::Step(int done, const QString& from, const QString& toFolder) {
  if (dialog_ == nullptr) {
    // With no dialog, the operation goes on as if never cancelled.
    return true;
  }
  if (withNames_) {
    const QFontMetrics metrics(dialog_->font());
    const QFileInfo info(from);
    dialog_->setLabelText(Elided(metrics, info.fileName()) + QLatin1Char('\n') +
                          Elided(metrics, QStringLiteral("From: ") + info.path()) +
                          QLatin1Char('\n') + Elided(metrics, QStringLiteral("To: ") + toFolder));
  }
  // A modal progress dialog handles pending events here, the cancel button too.
  dialog_->setValue(std::min(done, dialog_->maximum()));
  return !dialog_->wasCanceled();
}

QWidget* TProgressForm::Raise() {
  if (dialog_ == nullptr) {
    return nullptr;
  }
  dialog_->show();
  dialog_->raise();
  return dialog_;
}

void TProgressForm::End() {
  if (dialog_ != nullptr) {
    dialog_->close();
    delete dialog_;
  }
  // The label is a child of the dialog and is deleted with it.
  label_ = nullptr;
}

}  // namespace relocator
