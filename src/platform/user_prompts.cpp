/*
 * Answers the scripted message box: each call is recorded in asked, then the next queued answer is
 * returned, or, when none is left, a default chosen from the button set.
 */
#include "platform/user_prompts.h"

TPromptResult TScriptedPrompts::MessageBox(const QString& caption, const QString& text,
                                           TPromptIcon icon, TPromptButtons buttons) {
  asked.push_back({caption, text, icon, buttons});
  if (!answers_.empty()) {
    const TPromptResult result = answers_.front();
    answers_.pop_front();
    return result;
  }
  switch (buttons) {
    case TPromptButtons::Ok:
    case TPromptButtons::OkCancel:
      return TPromptResult::Ok;
    case TPromptButtons::RetryCancel:
      return TPromptResult::Retry;
    case TPromptButtons::AbortRetryIgnore:
      return TPromptResult::Abort;
    default:
      // YesNo, YesNoCancel and YesYesToAllNoCancel all get Yes.
      return TPromptResult::Yes;
  }
}
