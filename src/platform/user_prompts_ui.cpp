/*
 * Shows message boxes, beeps and resource sounds on the desktop, with each public call running its
 * work through uiThread_.Run. ShowBox maps the prompt enums to QMessageBox buttons and maps the
 * chosen button back. Play keeps one sound effect per name, created on first use and kept until
 * the prompts object is destroyed.
 */
#include "platform/user_prompts_ui.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSoundEffect>
#include <QUrl>

TWidgetPrompts::~TWidgetPrompts() {
  // The effects created by Play are owned here and deleted together with this object.
  qDeleteAll(sounds_);
}

TPromptResult TWidgetPrompts::MessageBox(const QString& caption, const QString& text,
                                         TPromptIcon icon, TPromptButtons buttons) {
  // Cancel is returned only if the work never assigned a result.
  TPromptResult result = TPromptResult::Cancel;
  uiThread_.Run([&] { result = ShowBox(caption, text, icon, buttons); });
  return result;
}

void TWidgetPrompts::Beep(TBeep) {
  // The desktop has one beep sound, whatever the kind.
  uiThread_.Run([this] { Ring(); });
}

void TWidgetPrompts::PlaySound(const QString& name) {
  uiThread_.Run([this, &name] { Play(name); });
}

TPromptResult TWidgetPrompts::ShowBox(const QString& caption, const QString& text, TPromptIcon icon,
                                      TPromptButtons buttons) {
  QMessageBox box(parent_);
  box.setWindowTitle(caption);
  box.setText(text);
  switch (icon) {
    case TPromptIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case TPromptIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case TPromptIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case TPromptIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case TPromptIcon::None:
      break;
  }
  using B = QMessageBox::StandardButton;
  // This is the answer for a box closed without one of the listed buttons: Cancel, except for sets
  // without it. For example, Ok alone gives Ok, YesNo gives No and AbortRetryIgnore gives Abort.
  TPromptResult escape = TPromptResult::Cancel;
  switch (buttons) {
    case TPromptButtons::Ok:
      box.setStandardButtons(B::Ok);
      escape = TPromptResult::Ok;
      break;
    case TPromptButtons::OkCancel:
      box.setStandardButtons(B::Ok | B::Cancel);
      break;
    case TPromptButtons::YesNo:
      box.setStandardButtons(B::Yes | B::No);
      escape = TPromptResult::No;
      break;
    case TPromptButtons::YesNoCancel:
      box.setStandardButtons(B::Yes | B::No | B::Cancel);
      break;
    case TPromptButtons::RetryCancel:
      box.setStandardButtons(B::Retry | B::Cancel);
      break;
    case TPromptButtons::AbortRetryIgnore:
      box.setStandardButtons(B::Abort | B::Retry | B::Ignore);
      escape = TPromptResult::Abort;
      break;
    case TPromptButtons::YesYesToAllNoCancel:
      box.setStandardButtons(B::Yes | B::YesToAll | B::No | B::Cancel);
      break;
  }
  switch (box.exec()) {
    case B::Ok:
      return TPromptResult::Ok;
    case B::Cancel:
      return TPromptResult::Cancel;
    case B::Yes:
      return TPromptResult::Yes;
    case B::YesToAll:
      return TPromptResult::YesToAll;
    case B::No:
      return TPromptResult::No;
    case B::Retry:
      return TPromptResult::Retry;
    case B::Abort:
      return TPromptResult::Abort;
    case B::Ignore:
      return TPromptResult::Ignore;
    // Any value from exec that matches none of the buttons above falls back to the escape answer
    // chosen earlier.
    default:
      return escape;
  }
}

void TWidgetPrompts::Ring() {
  QApplication::beep();
}

void TWidgetPrompts::Play(const QString& name) {
  const QString resource = QStringLiteral(":/sounds/%1.wav").arg(name);
  // A name with no sound resource is ignored, and no effect is created for it.
  if (!QFile::exists(resource)) {
    return;
  }
  // operator[] inserts a null pointer for a new name, and the code below fills it in, so each name
  // builds its effect only once.
  QSoundEffect*& effect = sounds_[name];
  if (effect == nullptr) {
    effect = new QSoundEffect();
    // For example, the name "Found" gives the URL "qrc:/sounds/Found.wav".
    effect->setSource(QUrl(QStringLiteral("qrc") + resource));
  }
  effect->play();
}
