/*
 * Decides at start whether Message goes on; only HeldElsewhere ends it, so a lock that cannot be
 * made lets the program run without the guard.
 */
#include "message/message_start.h"

TMessageStart StartMessage(IMessagePrompts& prompts, TInstanceLock& lock,
                           const TEventFile& events) {
  prompts.Beep();
  if (lock.TryLock() == TInstanceLockResult::HeldElsewhere) {
    return TMessageStart::End;
  }
  if (!events.Exists()) {
    ShowNoEvents(prompts);
    return TMessageStart::End;
  }
  return TMessageStart::ShowNotice;
}

void ShowNoEvents(IMessagePrompts& prompts) {
  prompts.MessageBox(kNoEventsCaption.toString(), kNoEventsText.toString());
}
