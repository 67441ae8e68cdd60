/*
 * Two helpers for small dialogs: one masks a line edit as a password field, the other adds a
 * "Hilfe" button that opens a fixed help topic.
 */
#include "parameters/dialog_parts_form.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/translation.h"

void ShowAsStars(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  // The style sheet sets the mask character by its code point; 42 is '*'.
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

QPushButton* AddHelpButton(QDialogButtonBox* buttons, const THelpTopicOpener& help, int topic) {
  QPushButton* button =
      buttons->addButton(Translate(QStringLiteral("Hilfe")), QDialogButtonBox::HelpRole);
  button->setObjectName(QStringLiteral("ButtonHelp"));
  // The opener and topic are copied into the slot. An empty opener makes the click do nothing.
  QObject::connect(button, &QPushButton::clicked, button, [help, topic] {
    if (help) {
      help(topic);
    }
  });
  return button;
}
