/*
 * Builds the command line dialog and runs each typed command through RunCommandLine, showing the
 * status text and the whole reply. The link is opened when the dialog is shown and closed when it
 * is hidden, so commands go out only while it is visible.
 */
#include "comm/debug_form.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "comm/command_line.h"
#include "comm/link.h"
#include "common/ansi.h"
#include "platform/translation.h"

TDebugForm::TDebugForm(TLink& link, QWidget* parent) : QDialog(parent), link_(link) {
  setObjectName(QStringLiteral("DebugForm"));
  setWindowTitle(Translate(QStringLiteral("Kommandozeile")));
  setModal(true);

  EditAddress = new QSpinBox(this);
  EditAddress->setRange(0, 99);
  // A typed value counts once the field is left.
  EditAddress->setKeyboardTracking(false);
  EditCommand = new QLineEdit(this);
  EditCommand->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  MemoReply = new QPlainTextEdit(this);
  MemoReply->setReadOnly(true);
  // Replies are columns of numbers; they line up only in a fixed pitch.
  MemoReply->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  EditStatus = new QLineEdit(this);
  EditStatus->setReadOnly(true);
  ButtonExecute = new QPushButton(Translate(QStringLiteral("Ausführen")), this);
  ButtonExecute->setDefault(true);
  ButtonDone = new QPushButton(Translate(QStringLiteral("Fertig")), this);

  auto* fields = new QFormLayout;
  fields->addRow(Translate(QStringLiteral("Geräteadresse")), EditAddress);
  fields->addRow(Translate(QStringLiteral("Befehl")), EditCommand);
  fields->addRow(Translate(QStringLiteral("Antwort")), MemoReply);
  fields->addRow(Translate(QStringLiteral("Status")), EditStatus);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonExecute);
  buttons->addWidget(ButtonDone);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  resize(480, 300);

  connect(ButtonExecute, &QPushButton::clicked, this, &TDebugForm::ButtonExecuteClick);
  connect(ButtonDone, &QPushButton::clicked, this, &QDialog::accept);
}

void TDebugForm::ButtonExecuteClick() {
  // With keyboard tracking off, a typed address is not yet the value when Execute is pressed by
  // Enter while the field has focus; this commits it first.
  EditAddress->interpretText();
  const TCommandLineResult result =
      RunCommandLine(link_, EditAddress->value(), QStringToAnsi(EditCommand->text()));
  EditStatus->setText(result.Status);
  MemoReply->setPlainText(result.Reply);
}

void TDebugForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show and hide events come from the window system, such as minimising and
  // restoring; only the dialog's own show opens the link, with no retries and mode 0, which makes
  // the link pause between steps.
  if (!event->spontaneous()) {
    link_.OpenLink(0, 0);
  }
}

void TDebugForm::hideEvent(QHideEvent* event) {
  // Non-spontaneous hides include accept through Fertig and reject by Escape, so every way of
  // closing the dialog closes the link.
  if (!event->spontaneous()) {
    link_.CloseLink();
  }
  QDialog::hideEvent(event);
}
