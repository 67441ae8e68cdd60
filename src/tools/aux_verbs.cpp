/*
 * Implements the aux verb as a blocking TCP client. It sends each command as a CRLF-ended line and
 * prints the stream that comes back. TAuxStreamSplitter cuts the unframed bytes into replies,
 * messages and other items with a small state machine. TAuxConnection feeds the socket's bytes
 * into the splitter, queues the finished items, and uses quiet on the line to end items whose form
 * shows no end. RunAux connects, waits after each command for a reply item or a deadline, and then
 * may listen for further items.
 */
#include "tools/aux_verbs.h"

#include <QDeadlineTimer>
#include <QString>
#include <QTcpSocket>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <ostream>

#include "common/ansi.h"
#include "tools/exit_codes.h"

namespace {

// The texts of the messages other than kind 3. A text that ends with one
// of them is complete, so a ':' or '@' after it starts the next item.
constexpr std::string_view kKnownEndings[] = {
    " started.",     "Upload done successfully.", "Upload failed.",
    "Sampling off.", "Sampling paused.",          "Sampling active.",
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool StartsForm(char c) {
  return c == ':' || c == '@';
}

bool EndsKnown(std::string_view text) {
  for (const std::string_view ending : kKnownEndings) {
    if (text.ends_with(ending)) {
      return true;
    }
  }
  return false;
}

// -1 when the digits are no number within int.
int NumberOf(std::string_view digits) {
  // from_chars must use the whole view. Empty digits or an overflow such as "99999999999" give -1,
  // and so does a real "-1", which is why Finish checks the raw text.
  int value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  return error == std::errc() && stop == end ? value : -1;
}

}  // namespace

void TAuxStreamSplitter::Feed(std::string_view bytes, std::vector<TAuxItem>& items) {
  for (const char c : bytes) {
    // CR or LF ends the current item and is dropped. In Idle there is no item, so nothing is
    // produced.
    if (c == '\r' || c == '\n') {
      Finish(items);
      continue;
    }
    // Take returns false only after Finish has set Idle, and from Idle it always returns true. So
    // this loop runs at most twice, and the second time the byte starts the next item.
    while (!Take(c, items)) {
    }
    // Items are capped at kMaxItem bytes. For 5000 bytes without a form start, the first 4096 are
    // emitted as they stand and the rest starts a new item.
    if (item_.size() >= kMaxItem) {
      Finish(items);
    }
  }
}

void TAuxStreamSplitter::Flush(std::vector<TAuxItem>& items) {
  Finish(items);
}

bool TAuxStreamSplitter::Pending() const {
  return state_ != TState::Idle;
}

bool TAuxStreamSplitter::Take(char c, std::vector<TAuxItem>& items) {
  switch (state_) {
    case TState::Idle:
      // The first byte alone decides the form. Anything other than ':' or '@' makes an Other item
      // that lasts until the next form start or line end.
      state_ = c == ':' ? TState::ReplyStart : c == '@' ? TState::MessageStart : TState::Other;
      break;
    case TState::ReplyStart:
    case TState::ReplySign:
      // A '-' is allowed only right after ':', so ":-5" reaches ReplyDigits while ":--" becomes
      // Other.
      if (IsDigit(c)) {
        state_ = TState::ReplyDigits;
      } else if (c == '-' && state_ == TState::ReplyStart) {
        state_ = TState::ReplySign;
      } else if (StartsForm(c)) {
        Finish(items);
        return false;
      } else {
        state_ = TState::Other;
      }
      break;
    case TState::ReplyDigits:
      // The first non-digit ends the reply. ":12@3 x" yields ":12", and then '@' starts a message
      // from Idle.
      if (!IsDigit(c)) {
        Finish(items);
        return false;
      }
      break;
    case TState::MessageStart:
    case TState::MessageKind:
      if (IsDigit(c)) {
        state_ = TState::MessageKind;
      } else if (c == ' ' && state_ == TState::MessageKind) {
        state_ = TState::MessageText;
        textStart_ = item_.size() + 1;
        quotes_ = 0;
      } else if (StartsForm(c)) {
        Finish(items);
        return false;
      } else {
        state_ = TState::Other;
      }
      break;
    case TState::MessageText:
      // The kind is the text between '@' and the space; for "@3 " that is "3". A kind-3 text ends
      // at its second '"', which is appended here because Finish follows at once. It returns true
      // so the quote is not taken again, and a ':' or '@' inside that text never splits it.
      if (NumberOf(std::string_view(item_).substr(1, textStart_ - 2)) == 3) {
        if (c == '"' && ++quotes_ == 2) {
          item_ += c;
          Finish(items);
          return true;
        }
      } else if (StartsForm(c) && EndsKnown(item_)) {
        Finish(items);
        return false;
      }
      break;
    case TState::Other:
      if (StartsForm(c)) {
        Finish(items);
        return false;
      }
      break;
  }
  item_ += c;
  return true;
}

void TAuxStreamSplitter::Finish(std::vector<TAuxItem>& items) {
  // Idle holds no bytes, so repeated line ends, or a Flush on an empty splitter, emit nothing.
  if (state_ == TState::Idle) {
    return;
  }
  TAuxItem item;
  item.Raw = std::move(item_);
  if (state_ == TState::ReplyDigits) {
    // The view includes a leading sign, so ":-1" reads as -1 and is a reply, while ":99999999999"
    // also gives -1 but stays Other.
    item.Number = NumberOf(std::string_view(item.Raw).substr(1));
    // Only -1 itself may read as -1; anything else was too long.
    if (item.Number != -1 || item.Raw == ":-1") {
      item.Kind = TAuxItem::TKind::Reply;
    }
  } else if (state_ == TState::MessageText) {
    item.Number = NumberOf(std::string_view(item.Raw).substr(1, textStart_ - 2));
    // A message whose kind overflows int stays Other, and its Text stays empty.
    if (item.Number >= 0) {
      item.Kind = TAuxItem::TKind::Message;
      item.Text = item.Raw.substr(textStart_);
    }
  }
  if (item.Kind == TAuxItem::TKind::Other) {
    // Other items always carry 0, whatever was parsed along the way.
    item.Number = 0;
  }
  items.push_back(std::move(item));
  // Cleared explicitly because a moved-from std::string holds an unspecified value.
  item_.clear();
  state_ = TState::Idle;
}

bool ParseAuxArguments(const std::vector<std::string>& verb, TAuxArguments& arguments,
                       std::string& problem) {
  if (verb.size() < 2) {
    problem = "aux needs HOST:PORT and commands";
    return false;
  }
  const std::string& target = verb[1];
  std::string port;
  // A bracketed host such as "[::1]:5000" splits at "]:" into "::1" and "5000".
  if (target.starts_with('[')) {
    const std::size_t close = target.find("]:");
    if (close == std::string::npos) {
      problem = "aux needs HOST:PORT, an IPv6 address as [ADDRESS]:PORT";
      return false;
    }
    arguments.Host = target.substr(1, close - 1);
    port = target.substr(close + 2);
  } else {
    const std::size_t colon = target.rfind(':');
    // Without brackets exactly one ':' is allowed, so a bare IPv6 address such as "::1:80" is
    // refused.
    if (colon == std::string::npos || target.find(':') != colon) {
      problem = "aux needs HOST:PORT, an IPv6 address as [ADDRESS]:PORT";
      return false;
    }
    arguments.Host = target.substr(0, colon);
    port = target.substr(colon + 1);
  }
  int number = 0;
  const auto [stop, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // Rejects an empty host or port, trailing bytes such as in "80x", and ports outside 1 to 65535.
  if (arguments.Host.empty() || port.empty() || error != std::errc() ||
      stop != port.data() + port.size() || number < 1 || number > 65535) {
    problem = "aux needs HOST:PORT with a port from 1 to 65535";
    return false;
  }
  arguments.Port = static_cast<uint16_t>(number);
  for (std::size_t i = 2; i < verb.size(); ++i) {
    if (verb[i] == "--listen") {
      char* end = nullptr;
      // When --listen is the last word, strtod is never called and end stays null, so the check
      // below fails before verb[i + 1] is touched.
      const double seconds = i + 1 < verb.size() ? std::strtod(verb[i + 1].c_str(), &end) : 0.0;
      if (end == nullptr || end == verb[i + 1].c_str() || *end != '\0' || !std::isfinite(seconds) ||
          seconds <= 0.0 || seconds > 1000000.0) {
        problem = "--listen needs a number of seconds (up to 1000000)";
        return false;
      }
      // Seconds are rounded to milliseconds, so 1.5 becomes 1500. The cap of 1000000 s keeps 1e9
      // ms within int.
      arguments.ListenMs = static_cast<int>(std::lround(seconds * 1000.0));
      ++i;
    } else if (verb[i].empty()) {
      problem = "aux: an empty command gets no reply";
      return false;
    } else if (verb[i].find_first_of("\r\n") != std::string::npos) {
      problem = "aux: a command cannot hold a line end";
      return false;
    } else {
      arguments.Commands.push_back(verb[i]);
    }
  }
  // --listen alone is allowed, for a run that only prints spontaneous messages.
  if (arguments.Commands.empty() && arguments.ListenMs == 0) {
    problem = "aux needs a command or --listen N";
    return false;
  }
  return true;
}

namespace {

// The socket is used blocking: trivalonctl runs no event loop.
class TAuxConnection {
 public:
  enum class TWait { Item, Timeout, Closed };

  explicit TAuxConnection(const TAuxVerbContext& context) : context_(context) {}

  bool Connect(const TAuxArguments& arguments) {
    socket_.connectToHost(QString::fromStdString(arguments.Host), arguments.Port);
    // Blocks for up to ConnectTimeoutMs. On failure, ErrorText explains why.
    return socket_.waitForConnected(context_.ConnectTimeoutMs);
  }

  QString ErrorText() const { return socket_.errorString(); }

  // Fails on a socket that is not connected or on a short write. Otherwise it blocks until the
  // buffer is drained, each wait bounded by ReplyTimeoutMs.
  bool Send(const std::string& bytes) {
    if (socket_.state() != QAbstractSocket::ConnectedState ||
        socket_.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
      return false;
    }
    while (socket_.bytesToWrite() > 0) {
      if (!socket_.waitForBytesWritten(context_.ReplyTimeoutMs)) {
        return false;
      }
    }
    return true;
  }

  bool HasReady() const { return !ready_.empty(); }

  // The next item in the order received. Waits until Deadline for the
  // first byte of one; an item begun is waited for beyond it, until quiet.
  TWait Next(TAuxItem& item, const QDeadlineTimer& deadline) {
    // Each pass first moves newly arrived bytes into ready_. On a closed socket the splitter is
    // flushed, so a last unfinished item is still delivered before Closed. While an item is
    // pending, a wait of QuietMs with no bytes ends it by Flush, whatever the deadline; only an
    // idle splitter obeys the deadline.
    for (;;) {
      Take();
      if (!ready_.empty()) {
        item = std::move(ready_.front());
        ready_.pop_front();
        return TWait::Item;
      }
      if (socket_.state() != QAbstractSocket::ConnectedState) {
        Flush();
        if (!ready_.empty()) {
          continue;
        }
        return TWait::Closed;
      }
      if (splitter_.Pending()) {
        // If the wait failed because the socket closed, there is no flush here; the closed branch
        // of the next pass does it.
        if (!socket_.waitForReadyRead(context_.QuietMs) &&
            socket_.state() == QAbstractSocket::ConnectedState) {
          Flush();
        }
      } else if (deadline.hasExpired()) {
        return TWait::Timeout;
      } else {
        // With an expired deadline, such as one of 0 ms, this branch is never reached and Next
        // returns Timeout at once.
        socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
      }
    }
  }

  void Close() {
    socket_.disconnectFromHost();
    if (socket_.state() != QAbstractSocket::UnconnectedState) {
      socket_.waitForDisconnected(context_.QuietMs);
    }
  }

 private:
  void Take() {
    // Reads everything available at once and queues the items in the order the splitter completed
    // them.
    if (socket_.bytesAvailable() <= 0) {
      return;
    }
    const QByteArray bytes = socket_.readAll();
    std::vector<TAuxItem> items;
    splitter_.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                   items);
    ready_.insert(ready_.end(), std::make_move_iterator(items.begin()),
                  std::make_move_iterator(items.end()));
  }

  void Flush() {
    std::vector<TAuxItem> items;
    splitter_.Flush(items);
    ready_.insert(ready_.end(), std::make_move_iterator(items.begin()),
                  std::make_move_iterator(items.end()));
  }

  // Held by reference, so the context must outlive the connection, as it does in RunAux.
  const TAuxVerbContext& context_;
  QTcpSocket socket_;
  TAuxStreamSplitter splitter_;
  std::deque<TAuxItem> ready_;
};

void Print(std::ostream& out, const TAuxItem& item) {
  // A listener behind a pipe wants each line as it comes.
  out << AnsiToUtf8(item.Raw) << '\n' << std::flush;
}

}  // namespace

int RunAux(const TAuxArguments& arguments, const TAuxVerbContext& context) {
  std::ostream& out = *context.Out;
  std::ostream& err = *context.Err;
  TAuxConnection connection(context);
  if (!connection.Connect(arguments)) {
    err << "trivalonctl: cannot connect to " << arguments.Host << ':' << arguments.Port << ": "
        << connection.ErrorText().toStdString() << '\n';
    return kExitNoConnection;
  }
  TAuxItem item;
  for (const std::string& command : arguments.Commands) {
    // Commands arrive as UTF-8 from the command line and are converted before sending. CRLF ends
    // each one.
    if (!connection.Send(Utf8ToAnsi(command) + "\r\n")) {
      err << "trivalonctl: the connection was lost before \"" << command << "\" was sent\n";
      return kExitNoConnection;
    }
    // Each command gets its own deadline of ReplyTimeoutMs, starting after it was sent.
    const QDeadlineTimer deadline(context.ReplyTimeoutMs);
    for (;;) {
      TAuxConnection::TWait wait = connection.Next(item, deadline);
      if (wait == TAuxConnection::TWait::Item) {
        Print(out, item);
        // Messages before the reply are printed and waited past. Only a Reply item ends the wait
        // for this command.
        if (item.Kind == TAuxItem::TKind::Reply) {
          break;
        }
        // Messages without end must not hold the verb past its time.
        if (!deadline.hasExpired() || connection.HasReady()) {
          // After the deadline, a message lets the loop continue only while more items are queued.
          // Once the queue is empty the verb fails as unanswered, even if messages keep coming.
          continue;
        }
        wait = TAuxConnection::TWait::Timeout;
      }
      if (wait == TAuxConnection::TWait::Timeout) {
        err << "trivalonctl: no reply to \"" << command << "\" within "
            << context.ReplyTimeoutMs / 1000.0 << " s\n";
        return kExitNoReply;
      }
      err << "trivalonctl: the program closed the connection before replying to \"" << command
          << "\"\n";
      return kExitNoConnection;
    }
  }
  // Without --listen only what has already come is printed. A stream that
  // never pauses must not keep the verb beyond its time.
  const QDeadlineTimer deadline(arguments.ListenMs);
  // Next keeps returning items past deadline while items arrive, so stop bounds listening at
  // ListenMs plus ReplyTimeoutMs. With --listen 5 and the default timeout, listening ends after
  // about 7 s once the queue is empty.
  const QDeadlineTimer stop(arguments.ListenMs + context.ReplyTimeoutMs);
  for (;;) {
    const TAuxConnection::TWait wait = connection.Next(item, deadline);
    if (wait == TAuxConnection::TWait::Item) {
      Print(out, item);
      if (stop.hasExpired() && !connection.HasReady()) {
        break;
      }
      continue;
    }
    // A close is reported only when --listen was given, and the exit status stays 0 either way.
    if (wait == TAuxConnection::TWait::Closed && arguments.ListenMs > 0) {
      err << "trivalonctl: the program closed the connection\n";
    }
    break;
  }
  connection.Close();
  return 0;
}
