#pragma once

// The start of Message up to its notice window, and the texts it shares with
// the windows.

#include <QStringView>

#include "message/event_file.h"
#include "message/instance_lock.h"
#include "message/message_prompts.h"

inline constexpr QStringView kNoEventsCaption = u"Keine Ereignisse vorhanden";
inline constexpr QStringView kNoEventsText =
    u"Bisher gab es noch keine Ereignisse des Kestrova Q-DAS (qs-STAT) Plug-In's für "
    u"Trivalon !";

inline constexpr QStringView kTrimFailedCaption = u"Ereignisdatei";
inline constexpr QStringView kTrimFailedText =
    u"Die Ereignisdatei %1 konnte nicht gekürzt werden:\n%2\n\n"
    u"Die Ereignisliste zeigt alle gespeicherten Ereignisse.";

// The help page beside the program.
inline constexpr char kHelpFileName[] = "qsSTAT_d.html";

enum class TMessageStart { ShowNotice, End };

// Beeps, then ends when another copy runs or when there are no events (after
// telling the user so); otherwise the notice window is due.
TMessageStart StartMessage(IMessagePrompts& prompts, TInstanceLock& lock, const TEventFile& events);

// The message box for a missing event file.
void ShowNoEvents(IMessagePrompts& prompts);
