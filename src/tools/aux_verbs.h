#pragma once

// "aux": talks to the program's auxiliary channel over TCP as a line
// controller would: sends commands, prints the replies and the spontaneous
// messages.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// One reply or message taken from the channel's stream. Texts are
// Windows-1252 as on the wire.
struct TAuxItem {
  enum class TKind {
    Reply = 0,    // ":" + number
    Message = 1,  // "@" + kind + " " + text
    Other = 2,    // bytes that fit neither form
  };
  TKind Kind = TKind::Other;
  std::string Raw;   // the whole item as received
  int Number = 0;    // the reply's value, the message's kind
  std::string Text;  // a message's text
};

// Over TCP the program writes its replies and messages without line ends,
// so items can only be told apart by their forms: ":" + decimal number,
// "@" + kind + " " + text. A kind-3 text ends at the closing quote of its
// file name. Other texts may contain ':' or '@' (the program's display
// name), so they end at the next form only after one of the known endings;
// otherwise quiet on the line ends them (Flush). CR or LF, which serial
// hosts receive, end an item too.
class TAuxStreamSplitter {
 public:
  // Longer items are handed on as they stand, so garbage cannot grow
  // without bound.
  static constexpr std::size_t kMaxItem = 4096;

  // Appends the items that the bytes complete.
  void Feed(std::string_view bytes, std::vector<TAuxItem>& items);
  // The line has been quiet (or closed): the open item ends as it stands.
  void Flush(std::vector<TAuxItem>& items);
  // Bytes of an unfinished item are held.
  bool Pending() const;

 private:
  enum class TState {
    Idle = 0,
    ReplyStart = 1,  // ":"
    ReplySign = 2,   // ":-"
    ReplyDigits = 3,
    MessageStart = 4,  // "@"
    MessageKind = 5,
    MessageText = 6,
    Other = 7,
  };

  // False when the byte must be looked at again in the state left behind.
  bool Take(char c, std::vector<TAuxItem>& items);
  void Finish(std::vector<TAuxItem>& items);

  TState state_ = TState::Idle;
  std::string item_;
  std::size_t textStart_ = 0;
  int quotes_ = 0;
};

struct TAuxArguments {
  std::string Host;
  uint16_t Port = 0;
  std::vector<std::string> Commands;  // UTF-8
  int ListenMs = 0;                   // --listen; 0: none
};

// Verb[0] is "aux": HOST:PORT (an IPv6 address in brackets), the commands,
// "--listen N" (seconds, decimals allowed). False with the problem for the
// usage message.
bool ParseAuxArguments(const std::vector<std::string>& verb, TAuxArguments& arguments,
                       std::string& problem);

struct TAuxVerbContext {
  int ConnectTimeoutMs = 5000;
  // A command not answered within this time fails the verb.
  int ReplyTimeoutMs = 2000;
  // Quiet that ends an item whose end its form does not show.
  int QuietMs = 150;
  std::ostream* Out = nullptr;
  std::ostream* Err = nullptr;
};

// Needs a QCoreApplication. Prints every item on its own line as UTF-8.
// 0 every command answered; 7 a command unanswered in time (the rest is
// not sent); 9 no connection, or the program closed it before a reply.
int RunAux(const TAuxArguments& arguments, const TAuxVerbContext& context);
