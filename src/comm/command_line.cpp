#include "comm/command_line.h"

#include "comm/link.h"
#include "common/ansi.h"
#include "common/reply_buffer.h"
#include "platform/translation.h"

namespace {

// Why a transfer cannot even start; empty when it can.
QString Unavailable(const TLink& link) {
  if (link.Config().Port <= 0) {
    return Translate(QStringLiteral("Keine Schnittstelle eingestellt"));
  }
  if (!link.LinkOpen()) {
    return Translate(QStringLiteral("Schnittstelle nicht geöffnet"));
  }
  if (!link.Armed()) {
    return Translate(QStringLiteral("Übertragung gesperrt"));
  }
  return {};
}

}  // namespace

TCommandLineResult RunCommandLine(TLink& link, int address, std::string_view command) {
  TCommandLineResult result;
  result.Status = Unavailable(link);
  if (!result.Status.isEmpty()) {
    return result;
  }
  // A failed transfer leaves the buffer alone; the previous command's reply
  // must not pass for this one's.
  SetReply({});
  result.Ok = link.QueryCommand(address, command);
  const bool omitted = !link.LastTransferSent() && link.LastLinkResult() == kLinkNoError;
  result.Status = omitted ? Translate(QStringLiteral("Befehl nicht gesendet (Omit)"))
                          : LinkResultText(link.LastLinkResult());
  result.Reply = AnsiToQString(RestOfReply());
  return result;
}
