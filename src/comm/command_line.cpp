#include "comm/command_line.h"

#include "comm/link.h"
#include "common/ansi.h"
#include "common/reply_buffer.h"

TCommandLineResult RunCommandLine(TLink& link, int address, std::string_view command) {
  TCommandLineResult result;
  result.Ok = link.QueryCommand(address, command);
  result.Status = LinkResultText(link.LastLinkResult());
  result.Reply = AnsiToQString(RestOfReply());
  return result;
}
