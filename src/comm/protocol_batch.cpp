/*
 * Drives a command batch for its window. Start arms the link and resets the view, and Step and
 * Execute advance the batch and collect the commands that failed. The link calls ShowError through
 * ILinkBatch on an error abort. Finish chooses the closing view and result and then re-arms the
 * link. Each change of the view goes through Changed to the optional callback, and the batch
 * registers with the link for its own lifetime.
 */
#include "comm/protocol_batch.h"

#include "comm/command_catalogue.h"
#include "common/ansi.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

TProtocolBatch::TProtocolBatch(TLink& link, IUserPrompts& prompts)
    : link_(link), prompts_(prompts) {
  link_.SetBatch(this);
}

TProtocolBatch::~TProtocolBatch() {
  link_.SetBatch(nullptr);
}

void TProtocolBatch::Changed() {
  if (viewChanged_) {
    viewChanged_();
  }
}

void TProtocolBatch::Start(int stepCount) {
  LogTrace("TProtocolForm.Start");
  link_.SetArmed(true);
  total_ = 0;
  outcome_ = kBatchOk;
  running_ = true;
  cancelled_ = false;
  view_.ProgressVisible = true;
  view_.ProgressMax = stepCount;
  view_.Progress = 0;
  view_.Caption = Translate(QStringLiteral("Bitte warten ..."));
  view_.ErrorText.clear();
  view_.ButtonCaption = Translate(QStringLiteral("Abbrechen"));
  view_.FullHeight = false;
  view_.WarningsVisible = false;
  view_.Warnings.clear();
  view_.Showing = true;
  Changed();
}

void TProtocolBatch::Step(int delta) {
  total_ += delta;
  // Sequences start with the counts the operators know from the original
  // figures, which some sequences overrun; the bar stops at its maximum.
  view_.Progress += delta;
  // The bar is clamped but total_ is not: with a maximum of 10, progress 9 plus 3 shows 10 while
  // total_ grows by 3.
  if (view_.ProgressMax > 0 && view_.Progress > view_.ProgressMax) {
    view_.Progress = view_.ProgressMax;
  }
  Changed();
  if (processEvents_) {
    processEvents_();
  }
}

bool TProtocolBatch::Execute(int address, std::string_view command) {
  if (link_.SendCommand(address, command)) {
    return true;
  }
  // After a cancel the rest of the batch fails by design; that is not a
  // list of faulty commands.
  if (!cancelled_) {
    AddWarning(CommandDescription(command) + QStringLiteral(": ") + AnsiToQString(command));
  }
  return false;
}

void TProtocolBatch::AddWarning(const QString& line) {
  // A warning never lowers an error abort to a partial failure.
  if (outcome_ == kBatchOk) {
    outcome_ = kBatchSomeFailed;
  }
  view_.Warnings.append(line);
  Changed();
}

void TProtocolBatch::ShowError() {
  outcome_ = kBatchErrorAbort;
  // The link is disarmed, so the remaining transfers fail at once without traffic.
  link_.SetArmed(false);
  prompts_.PlaySound(QStringLiteral("Missing"));
  view_.ProgressVisible = false;
  view_.ErrorText = LinkResultText(link_.LastLinkResult());
  Changed();
}

int TProtocolBatch::Finish() {
  int result = kFinishComplete;
  // A cancel takes precedence over every other outcome, and the view stays as ButtonClick left it,
  // hidden.
  if (cancelled_) {
    result = kFinishCancelled;
  } else if (outcome_ == kBatchErrorAbort) {
    view_.ProgressVisible = false;
    view_.ButtonCaption = Translate(QStringLiteral("Schließen"));
    view_.Caption = Translate(QStringLiteral("Fehler"));
    result = kFinishError;
  } else if (outcome_ == kBatchSomeFailed) {
    view_.ProgressVisible = false;
    view_.ButtonCaption = Translate(QStringLiteral("Schließen"));
    view_.Caption = Translate(QStringLiteral("Hinweis"));
    view_.ErrorText = Translate(QStringLiteral("Folgende Befehle wurden nicht ausgeführt:"));
    view_.FullHeight = true;
    view_.WarningsVisible = true;
    result = kFinishComplete;
  } else {
    view_.Showing = false;
    // The link was disarmed without a cancel or an error, so the batch counts as cancelled.
    result = link_.Armed() ? kFinishComplete : kFinishCancelled;
  }
  running_ = false;
  // The link is re-armed so that transfers outside a batch work again.
  link_.SetArmed(true);
  LogTrace("TProtocolForm.Finish", result);
  Changed();
  return result;
}

void TProtocolBatch::ButtonClick() {
  // Only a running batch is cancelled; afterwards the button just hides the window.
  if (running_) {
    link_.SetArmed(false);
    cancelled_ = true;
  }
  view_.Showing = false;
  Changed();
}
