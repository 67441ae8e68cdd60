#pragma once

// Moving an instrument to another bus address. When the target address is
// taken, the two instruments swap through the fallback address 99.

#include <QString>
#include <string>
#include <string_view>

#include "devices/device_rows.h"
#include "platform/user_prompts.h"

class TLink;

inline constexpr int kFallbackAddress = 99;

enum TAddressExchange {
  kExchangeFallbackTaken = -2,  // target and 99 both answer
  kExchangeNotFound = -1,       // the instrument does not answer at its address
  kExchangeMoved = 1,
  kExchangeSwapped = 2,
};

// "wu" with the four interface tokens of a "gu" reply, the address and
// block check on.
std::string AddressCommand(std::string_view interfaceReply, int address);

// Runs the exchange on an open link: From is the instrument's address, To
// the one it shall have.
TAddressExchange ExchangeAddress(TLink& link, int from, int to);

struct TAddressChangeOutcome {
  TAddressExchange Result = kExchangeNotFound;
  bool Changed = false;  // results 1 and 2
  // What to tell the operator (empty after a plain move, or when nothing
  // was tried) and the kind of box: Warning for -2 and -1, Information for 2.
  QString Message;
  TPromptIcon Icon = TPromptIcon::None;
};

// Moves the entry's instrument to To: opens the link, exchanges, closes it,
// then registers what now answers at the addresses involved. Nothing
// happens when To is the entry's address.
TAddressChangeOutcome ChangeAddress(TLink& link, IDeviceRows& rows, TDeviceEntry& entry, int to);

// Tells the operator the outcome: a beep, then the message with its icon.
// Nothing for a plain move. Called after the wait cursor is gone.
void ReportAddressChange(const TAddressChangeOutcome& outcome, IUserPrompts& prompts,
                         const QString& caption);
