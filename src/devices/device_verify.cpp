/*
 * Checks that the instrument at an entry's address reports the entry's serial number, and
 * otherwise hands control to a modal IVerifyWindow that calls Repeat until it returns true or the
 * operator gives up. Verify stores the entry and clears the reply, the identification text and the
 * last shown serial before the first query; Repeat, Matches and ShowMismatch work on that state.
 * waiting_ tells Repeat whether any answer ends the wait (Answer) or the serial must match
 * (Compare).
 */
#include "devices/device_verify.h"

#include "comm/link.h"
#include "common/reply_buffer.h"
#include "devices/identification.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

int TDeviceVerifier::Verify(const TDeviceEntry* entry, IVerifyWindow& window) {
  LogTrace("TQueryForm.VerifyDevice", entry != nullptr ? entry->SerialNumber : std::string());
  if (entry == nullptr) {
    return kVerifyNoEntry;
  }
  entry_ = entry;
  ThreadReplyBuffer().SetReply({});
  identText_.clear();
  shownSerial_.clear();

  if (!Query()) {
    prompts_.PlaySound(QStringLiteral("Missing"));
    waiting_ = TWaiting::Answer;
    status_ = Translate(QStringLiteral(
        "An der oben angegebenen Adresse antwortet kein Gerät. Bitte schalten Sie das Gerät "
        "jetzt ein, falls es ausgeschaltet ist. Überprüfen Sie gegebenenfalls die "
        "Schnittstellenparameter im Gerät und im Programm."));
    LogMessage(5, QStringToAnsi(status_));
    // In Answer mode the window closes with kVerifyMatch as soon as any instrument answers; its
    // serial number is compared below.
    const int result = window.WaitForDevice(*entry, *this);
    if (result != kVerifyMatch) {
      return result;
    }
  }
  // Reached after an immediate answer or after the window saw one; a mismatch switches to Compare
  // mode and waits again.
  if (Matches()) {
    return kVerifyMatch;
  }
  waiting_ = TWaiting::Compare;
  // An empty status makes ShowMismatch write and log the text even when the same serial was shown
  // before.
  status_.clear();
  ShowMismatch();
  prompts_.PlaySound(QStringLiteral("Missing"));
  return window.WaitForDevice(*entry, *this);
}

bool TDeviceVerifier::Repeat() {
  if (entry_ == nullptr || !Query()) {
    return false;
  }
  // Any answer ends the wait in Answer mode; Verify then compares the serial number itself.
  if (waiting_ == TWaiting::Answer) {
    return true;
  }
  if (Matches()) {
    return true;
  }
  ShowMismatch();
  return false;
}

bool TDeviceVerifier::Query() {
  if (!link_.QueryCommand(entry_->Address, "id")) {
    return false;
  }
  identText_ = RestOfReply();
  return true;
}

bool TDeviceVerifier::Matches() const {
  return ParseIdentification(identText_).SerialNumber == entry_->SerialNumber;
}

void TDeviceVerifier::ShowMismatch() {
  const std::string serial = ParseIdentification(identText_).SerialNumber;
  // The log gets each answering instrument once, not every second.
  if (serial == shownSerial_ && !status_.isEmpty()) {
    return;
  }
  shownSerial_ = serial;
  status_ = Translate(QStringLiteral(
                          "An der oben angegebenen Adresse antwortet das Gerät mit der Serien-Nr "
                          "\"%1\". Bitte schalten Sie dieses Gerät aus und dafür das Gerät mit "
                          "der Serien-Nr \"%2\" ein."))
                .arg(AnsiToQString(serial), AnsiToQString(entry_->SerialNumber));
  LogMessage(5, QStringToAnsi(status_));
}
