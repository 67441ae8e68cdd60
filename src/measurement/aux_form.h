#pragma once

// The form that owns the auxiliary channel. It is never shown; its three
// fields mirror the channel for a look in a debugger or a test.

#include <QDialog>
#include <memory>

#include "measurement/aux_channel.h"

class QLineEdit;

class TAuxForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAuxForm(IAuxTarget& target, QWidget* parent = nullptr);
  ~TAuxForm() override;

  TAuxChannel& Channel() { return *channel_; }

  // Address of the client served, last command, last reply.
  QLineEdit* EditClient() const { return editClient_; }
  QLineEdit* EditCmd() const { return editCmd_; }
  QLineEdit* EditReply() const { return editReply_; }

 private:
  QLineEdit* editClient_;
  QLineEdit* editCmd_;
  QLineEdit* editReply_;
  std::unique_ptr<TAuxChannel> channel_;
};
