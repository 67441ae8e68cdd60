/*
 * Changes an instrument's bus address over a TLink. AddressCommand builds a "wu" command from the
 * interface settings of a "gu" reply. ExchangeAddress chooses between a plain move and a swap
 * through kFallbackAddress, and ChangeAddress runs that exchange between opening and closing the
 * link. ChangeAddress also updates the entry and registers the addresses involved.
 * ReportAddressChange then shows the outcome's message, if there is one.
 */
#include "devices/address_change.h"

#include <vector>

#include "comm/link.h"
#include "common/reply_buffer.h"
#include "devices/device_registration.h"
#include "platform/log_message.h"
#include "platform/translation.h"

std::string AddressCommand(std::string_view interfaceReply, int address) {
  TReplyBuffer reply;
  reply.SetReply(interfaceReply);
  std::string command = "wu";
  // Exactly four tokens are taken from the reply in order; with tokens t1..t4 and address 7 the
  // command reads "wu t1 t2 t3 t4 7 1".
  for (int token = 0; token < 4; ++token) {
    command += ' ' + reply.NextToken();
  }
  return command + ' ' + std::to_string(address) + " 1";
}

TAddressExchange ExchangeAddress(TLink& link, int from, int to) {
  if (!link.QueryCommand(from, "gu")) {
    return kExchangeNotFound;
  }
  // Taken after the query at From and before the query at To; these same settings go into every
  // command sent below.
  const std::string settings = RestOfReply();
  if (link.QueryCommand(to, "gu")) {
    if (link.QueryCommand(kFallbackAddress, "gu")) {
      return kExchangeFallbackTaken;
    }
    // The order matters: To is first parked at 99, which frees To for From, and the parked
    // instrument then takes From. For example, from 3 to 5 the steps are 5 to 99, 3 to 5, then 99
    // to 3.
    link.SendCommand(to, AddressCommand(settings, kFallbackAddress));
    link.SendCommand(from, AddressCommand(settings, to));
    link.SendCommand(kFallbackAddress, AddressCommand(settings, from));
    return kExchangeSwapped;
  }
  link.SendCommand(from, AddressCommand(settings, to));
  return kExchangeMoved;
}

TAddressChangeOutcome ChangeAddress(TLink& link, IDeviceRows& rows, TDeviceEntry& entry, int to) {
  TAddressChangeOutcome outcome;
  const int from = entry.Address;
  // An unchanged address returns the default outcome (kExchangeNotFound, Changed false, empty
  // message) without opening the link, so ReportAddressChange shows nothing.
  if (to == from) {
    return outcome;
  }
  LogTrace("TAddressForm.ExecuteAddressChange", from, to);
  link.OpenLink(1, 0);
  outcome.Result = ExchangeAddress(link, from, to);
  switch (outcome.Result) {
    case kExchangeFallbackTaken:
      outcome.Icon = TPromptIcon::Warning;
      outcome.Message = Translate(QStringLiteral("Die Ausweichadresse \"99\" ist belegt."));
      break;
    case kExchangeNotFound:
      outcome.Icon = TPromptIcon::Warning;
      outcome.Message = Translate(QStringLiteral("Gerät wurde nicht gefunden."));
      break;
    case kExchangeMoved:
      outcome.Changed = true;
      entry.Address = to;
      RegisterDevice(rows, link, to, {});
      break;
    case kExchangeSwapped:
      outcome.Changed = true;
      outcome.Icon = TPromptIcon::Information;
      outcome.Message = Translate(QStringLiteral("Adressen wurden getauscht, da beide aktiv."));
      RegisterDevice(rows, link, to, {});
      RegisterDevice(rows, link, from, {});
      break;
  }
  link.CloseLink();
  return outcome;
}

void ReportAddressChange(const TAddressChangeOutcome& outcome, IUserPrompts& prompts,
                         const QString& caption) {
  if (outcome.Message.isEmpty()) {
    return;
  }
  prompts.Beep(outcome.Icon == TPromptIcon::Warning ? TBeep::Warning : TBeep::Information);
  prompts.MessageBox(caption, outcome.Message, outcome.Icon, TPromptButtons::Ok);
}
