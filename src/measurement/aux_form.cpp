/*
 * Builds the never-shown auxiliary dialog. Three read-only line edits sit in a form layout, and
 * the channel's ClientChanged, CommandReceived and ReplySent signals write into them, so each
 * holds the latest text. The dialog owns the TAuxChannel through channel_ and destroys it before
 * its child widgets.
 */
#include "measurement/aux_form.h"

#include <QFormLayout>
#include <QLineEdit>

namespace {

// The object name lets a test or a debugger find the field by name. The field is read-only because
// only the channel writes to it.
QLineEdit* MirrorField(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  return edit;
}

}  // namespace

TAuxForm::TAuxForm(IAuxTarget& target, QWidget* parent)
    : QDialog(parent),
      editClient_(MirrorField("EditClient", this)),
      editCmd_(MirrorField("EditCmd", this)),
      editReply_(MirrorField("EditReply", this)),
      channel_(std::make_unique<TAuxChannel>(target)) {
  setObjectName(QStringLiteral("AuxForm"));
  setWindowTitle(QStringLiteral("Auxiliary"));
  auto* layout = new QFormLayout(this);
  layout->addRow(QStringLiteral("Client"), editClient_);
  layout->addRow(QStringLiteral("Cmd"), editCmd_);
  layout->addRow(QStringLiteral("Reply"), editReply_);
  connect(channel_.get(), &TAuxChannel::ClientChanged, editClient_, &QLineEdit::setText);
  connect(channel_.get(), &TAuxChannel::CommandReceived, editCmd_, &QLineEdit::setText);
  connect(channel_.get(), &TAuxChannel::ReplySent, editReply_, &QLineEdit::setText);
}

// The channel goes first: its sockets close while the fields still exist.
TAuxForm::~TAuxForm() {
  channel_.reset();
}
