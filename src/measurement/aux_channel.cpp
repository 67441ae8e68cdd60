/*
 * Runs the auxiliary channel: a TCP server or a serial port receives command lines, each source
 * framed on its own, queued in Lines and run one at a time by Pump. Replies go to the most
 * recently accepted TCP client or to the port. A running command may handle events, and the
 * Running flag makes socket reads, rest timers and PollChannel step aside meanwhile. New bytes
 * therefore stay unread in the sockets and run afterwards in arrival order. TCP peers are filtered
 * by "AuxClients" and limited in number, and connections leave only through Drop and deleteLater.
 * Spontaneous messages wait in a bounded queue that PollChannel drains one per call.
 */
#include "measurement/aux_channel.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "comm/serial.h"
#include "common/ansi.h"
#include "measurement/aux_commands.h"
#include "platform/log_message.h"

namespace {

constexpr std::size_t kMaxConnections = 8;
constexpr std::size_t kMaxMessages = 1000;
// A host that sends half a line and pauses this long meant it as a line.
constexpr int kRestDelayMs = 100;
// What Qt takes from the kernel per connection before the sender has to
// wait; commands that wait for a running one leave their bytes there.
constexpr qint64 kSocketReadBuffer = 16 * 1024;
// A client with more than this still queued after a flush is dropped by Send.
constexpr qint64 kMaxUnsent = 64 * 1024;
constexpr int kSerialBuffer = 4096;
// Caps one poll's serial read; the remaining bytes are read on the next poll.
constexpr int kSerialReadPerPoll = 4096;

// The peer as it is written in "AuxClients": IPv4 clients of a dual-stack
// server arrive as mapped IPv6 addresses.
QHostAddress PlainAddress(const QHostAddress& address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  if (isV4) {
    return QHostAddress(v4);
  }
  QHostAddress plain = address;
  plain.setScopeId(QString());
  return plain;
}

bool ClientAllowed(const std::string& clients, const QHostAddress& peer) {
  static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
  const QStringList entries = QString::fromStdString(clients).split(separators, Qt::SkipEmptyParts);
  if (entries.isEmpty()) {
    return true;
  }
  const QString text = peer.toString();
  for (const QString& entry : entries) {
    if (entry.contains(QLatin1Char('/'))) {
      const auto subnet = QHostAddress::parseSubnet(entry);
      if (subnet.second >= 0 && peer.isInSubnet(subnet)) {
        return true;
      }
    } else if (entry.endsWith(QLatin1Char('.')) || entry.endsWith(QLatin1Char(':'))) {
      if (text.startsWith(entry, Qt::CaseInsensitive)) {
        return true;
      }
    } else if (QHostAddress(entry) == peer || entry.compare(text, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

// One TCP connection with its own line buffer; owned by the channel, gone
// by deleteLater so that its own signal handlers may drop it.
class TAuxConnection : public QObject {
 public:
  TAuxConnection(QTcpSocket* socket, QString address, QObject* parent)
      : QObject(parent), Socket(socket), Address(std::move(address)) {
    // Reparenting makes the socket die with its connection object.
    socket->setParent(this);
    Rest.setSingleShot(true);
  }

  QTcpSocket* Socket;
  QString Address;
  TAuxLineFramer Framer{false};
  QTimer Rest;
  // Set by Drop, so later reads, timers and drops of a connection awaiting deleteLater do nothing.
  bool Closed = false;
};

}  // namespace

struct TAuxChannel::TPrivate {
  TPrivate(TAuxChannel& owner, IAuxTarget& target) : q(owner), Target(target) {}

  void CloseAll();
  void Listen(int port);
  void Accept();
  void Drop(TAuxConnection* connection, const char* why);
  void Disconnected(TAuxConnection* connection);
  void ReadSocket(TAuxConnection* connection);
  void RestElapsed(TAuxConnection* connection);
  void ReadSerial();
  void Take(TAuxLineFramer& framer, std::string_view bytes, const char* from);
  void Pump();
  void Run(const std::string& line);
  void Send(const std::string& text);

  TAuxChannel& q;
  IAuxTarget& Target;
  TSerialResolver Resolver;
  // Access is what SetAccess stored; AccessInEffect is the copy taken at ConfigureChannel, which
  // Listen and Accept use.
  TAuxAccess Access;
  TAuxAccess AccessInEffect;

  int Mode = 0;
  int RestDelayMs = kRestDelayMs;
  bool SpontaneousOn = false;
  // Stays true once a command asked to quit; nothing here resets it.
  bool Quit = false;
  // Set by the destructor so that dropping the client emits no ClientChanged.
  bool Destroying = false;
  // Owned by the channel; gone by deleteLater, as its own signal may
  // have led here.
  QTcpServer* Server = nullptr;
  // Oldest first.
  std::vector<TAuxConnection*> Connections;
  // A QPointer, so it reads null once the connection object is deleted. Replies and messages go
  // only to this connection.
  QPointer<TAuxConnection> Client;
  std::unique_ptr<TSerial> Serial;
  TAuxLineFramer SerialFramer{true};
  // Complete command lines waiting to run, in arrival order.
  std::deque<std::string> Lines;
  // A command is running (it may handle events meanwhile).
  bool Running = false;
  std::deque<std::pair<int, std::string>> Messages;
  // Keeps the overflow warning to one until the queue has been emptied.
  bool MessagesDropped = false;
};

void TAuxChannel::TPrivate::CloseAll() {
  if (Server != nullptr) {
    // Removing the server's signal connections keeps Accept from running for connections that are
    // still pending.
    Server->disconnect();
    Server->close();
    Server->deleteLater();
    Server = nullptr;
  }
  // Iterates a copy because Drop erases from Connections. Messages and Quit are kept.
  for (TAuxConnection* connection : std::vector<TAuxConnection*>(Connections)) {
    Drop(connection, nullptr);
  }
  Serial.reset();
  SerialFramer.Clear();
  Lines.clear();
  SpontaneousOn = false;
  Mode = 0;
}

void TAuxChannel::TPrivate::Listen(int port) {
  QHostAddress address(QHostAddress::Any);
  const QString listen = QString::fromStdString(AccessInEffect.Listen).trimmed();
  // "localhost" means loopback only. Any other non-empty text must parse as an address, or no
  // server is opened, Mode stays 1 and ServerPort is 0.
  if (listen.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
    address = QHostAddress(QHostAddress::LocalHost);
  } else if (!listen.isEmpty() && !address.setAddress(listen)) {
    LogMessage(kLevelError, "TAuxForm: \"Listen\" is no address: " + QStringToAnsi(listen));
    return;
  }
  Server = new QTcpServer(&q);
  QObject::connect(Server, &QTcpServer::newConnection, &q, [this] { Accept(); });
  if (!Server->listen(address, static_cast<quint16>(port))) {
    LogMessage(kLevelError, "TAuxForm: cannot listen on " + QStringToAnsi(address.toString()) +
                                " port " + std::to_string(port) + ": " +
                                QStringToAnsi(Server->errorString()));
    delete Server;
    Server = nullptr;
    return;
  }
  LogMessage(kLevelInfo, "TAuxForm: listening on " + QStringToAnsi(address.toString()) + " port " +
                             std::to_string(Server->serverPort()));
}

void TAuxChannel::TPrivate::Accept() {
  // Server is checked on every round because the loop calls Pump, which runs commands.
  while (Server != nullptr && Server->hasPendingConnections()) {
    QTcpSocket* socket = Server->nextPendingConnection();
    const QHostAddress peer = PlainAddress(socket->peerAddress());
    const QString address = peer.toString();
    if (!ClientAllowed(AccessInEffect.Clients, peer)) {
      LogMessage(kLevelWarning, "TAuxForm: connection from " + QStringToAnsi(address) +
                                    " refused (\"AuxClients\")");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // A rebooted host gets back in while its dead connections linger.
    if (Connections.size() >= kMaxConnections) {
      // The oldest is dropped before the new one is added, so at most eight stay open.
      Drop(Connections.front(), "too many connections, the oldest is closed");
    }
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket->setReadBufferSize(kSocketReadBuffer);
    auto* connection = new TAuxConnection(socket, address, &q);
    Connections.push_back(connection);
    // While a command runs, readyRead is ignored; Pump's loop reads these bytes once the command
    // is done.
    QObject::connect(socket, &QTcpSocket::readyRead, connection, [this, connection] {
      if (!Running) {
        ReadSocket(connection);
        Pump();
      }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, connection,
                     [this, connection] { Disconnected(connection); });
    QObject::connect(&connection->Rest, &QTimer::timeout, connection,
                     [this, connection] { RestElapsed(connection); });
    LogTrace("TAuxForm.OktaServerSocketAccept", address);
    emit q.ClientChanged(address);
    LogTrace("TAuxForm.OktaServerSocketClientConnect", address);
    // The newest connection takes over replies and messages, while older ones stay open and may
    // still send commands.
    Client = connection;
    emit q.CommandReceived(QString());
    // Bytes that came with the connection.
    if (socket->bytesAvailable() > 0 && !Running) {
      ReadSocket(connection);
      Pump();
    }
  }
}

// Passing null for why drops silently. Disconnecting the socket's signals before abort keeps
// disconnected from calling Disconnected again.
void TAuxChannel::TPrivate::Drop(TAuxConnection* connection, const char* why) {
  if (connection->Closed) {
    return;
  }
  if (why != nullptr) {
    LogMessage(kLevelWarning, "TAuxForm: client " + QStringToAnsi(connection->Address) + " " + why);
  }
  connection->Closed = true;
  connection->Rest.stop();
  connection->Socket->disconnect();
  connection->Socket->abort();
  Connections.erase(std::remove(Connections.begin(), Connections.end(), connection),
                    Connections.end());
  if (Client == connection) {
    Client = nullptr;
    if (!Destroying) {
      emit q.ClientChanged(QString());
    }
  }
  connection->deleteLater();
}

// This handler has no Running check. During a command, Pump returns at once and the running Pump
// picks up the queued lines.
void TAuxChannel::TPrivate::Disconnected(TAuxConnection* connection) {
  LogTrace("TAuxForm.OktaServerSocketClientDisconnect", connection->Address);
  // Complete lines sent just before the close still count; a half one not.
  const QByteArray last = connection->Socket->readAll();
  Take(connection->Framer, std::string_view(last.constData(), last.size()), "TCP");
  Drop(connection, nullptr);
  Pump();
}

// Reads in 4096-byte chunks until the socket is empty. When a partial line is left, every read
// that brought bytes restarts the rest timer, so the delay counts from the last byte.
void TAuxChannel::TPrivate::ReadSocket(TAuxConnection* connection) {
  if (connection->Closed) {
    return;
  }
  char buffer[4096];
  bool any = false;
  for (;;) {
    const qint64 n = connection->Socket->read(buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    any = true;
    Take(connection->Framer, std::string_view(buffer, static_cast<std::size_t>(n)), "TCP");
  }
  if (!connection->Framer.Pending()) {
    connection->Rest.stop();
  } else if (any) {
    connection->Rest.start(RestDelayMs);
  }
}

void TAuxChannel::TPrivate::RestElapsed(TAuxConnection* connection) {
  // Bytes may be waiting unread behind a running command; the pump looks
  // again afterwards.
  if (Running || connection->Closed) {
    return;
  }
  // Reading first lets bytes that came with the time-out restart the timer instead of ending the
  // line.
  ReadSocket(connection);
  // A byte that came with the time-out continues the line.
  if (!connection->Rest.isActive()) {
    // The partial line runs as a command of its own; serial input has no such timer in this code,
    // so a serial half line waits for its line end.
    std::string rest = connection->Framer.TakeRest();
    if (!rest.empty()) {
      Lines.push_back(std::move(rest));
    }
  }
  Pump();
}

void TAuxChannel::TPrivate::Take(TAuxLineFramer& framer, std::string_view bytes, const char* from) {
  // Comparing the framer's overflow count before and after gives one warning per feed that
  // discarded a line.
  const int overflows = framer.Overflows();
  std::vector<std::string> lines;
  framer.Feed(bytes, lines);
  if (framer.Overflows() != overflows) {
    LogMessage(kLevelWarning, std::string("TAuxForm: ") + from + " command line over " +
                                  std::to_string(kAuxLineLimit) + " bytes discarded");
  }
  for (std::string& line : lines) {
    Lines.push_back(std::move(line));
  }
}

void TAuxChannel::TPrivate::ReadSerial() {
  if (Serial == nullptr || !Serial->Active()) {
    return;
  }
  std::string bytes;
  uint8_t byte = 0;
  while (bytes.size() < kSerialReadPerPoll && Serial->ReceiveBufferedByte(byte)) {
    bytes += static_cast<char>(byte);
  }
  Take(SerialFramer, bytes, "serial");
}

// Runs the waiting lines one after the other. A command may handle events
// (a start verifies the instruments, a restore talks to one); what arrives
// meanwhile waits, the sockets' bytes unread, and runs afterwards in order.
void TAuxChannel::TPrivate::Pump() {
  if (Running) {
    return;
  }
  // Guards against reentry from commands that handle events. The outer loop repeats until reading
  // the waiting sockets brings no new lines.
  Running = true;
  for (;;) {
    while (!Lines.empty()) {
      // Each line leaves the queue before it runs, since running it may queue more lines.
      const std::string line = std::move(Lines.front());
      Lines.pop_front();
      Run(line);
    }
    for (TAuxConnection* connection : std::vector<TAuxConnection*>(Connections)) {
      if (!connection->Closed && connection->Socket->bytesAvailable() > 0) {
        ReadSocket(connection);
      } else if (!connection->Closed && connection->Framer.Pending() &&
                 !connection->Rest.isActive()) {
        // Restarts rest timers that RestElapsed skipped while a command ran.
        connection->Rest.start(RestDelayMs);
      }
    }
    if (Lines.empty()) {
      break;
    }
  }
  Running = false;
}

void TAuxChannel::TPrivate::Run(const std::string& line) {
  const QString shown = AnsiToQString(line);
  LogTrace("TAuxForm.ExecuteCommand", line);
  // The command is shown before it runs, so the form shows it even while a slow command is busy.
  emit q.CommandReceived(shown);
  const TAuxResult result = ExecuteAuxCommand(line, Target);
  if (result.Quit) {
    Quit = true;
  }
  if (result.Reply.has_value()) {
    const std::string reply = ":" + std::to_string(*result.Reply);
    Send(reply);
    emit q.ReplySent(QString::fromLatin1(reply));
  }
  if (result.Restore) {
    // The host has its ":1" before the restore takes its time.
    const std::string outcome = RunAuxRestore(Target);
    // The outcome is queued as kind 2 and sent by a later PollChannel, and only when messages are
    // on.
    q.SendSpontaneous(2, AnsiToQString(outcome));
  }
}

void TAuxChannel::TPrivate::Send(const std::string& text) {
  // TCP text goes out without a line end; the serial port gets CR LF appended.
  if (Mode == 1) {
    TAuxConnection* client = Client.data();
    if (client == nullptr || client->Closed) {
      return;
    }
    client->Socket->write(text.data(), static_cast<qint64>(text.size()));
    client->Socket->flush();
    if (client->Socket->bytesToWrite() > kMaxUnsent) {
      Drop(client, "reads nothing, over 64 KiB unsent; closed");
    }
  } else if (Mode == 2) {
    if (Serial == nullptr || !Serial->Active()) {
      return;
    }
    Serial->Send(text + "\r\n");
    // The port keeps its last error until it is opened again.
    if (const int error = Serial->LastError(); error != 0) {
      LogMessage(kLevelError, "TAuxForm: writing to " + Serial->PortName() + " failed (" +
                                  std::strerror(error) + "), dropped: " + text);
      Serial->SetActive(false);
      Serial->SetActive(true);
      if (!Serial->Active()) {
        LogMessage(kLevelError, "TAuxForm: " + Serial->PortName() + " cannot be opened again");
      }
    }
  }
}

TAuxChannel::TAuxChannel(IAuxTarget& target, QObject* parent)
    : QObject(parent), d_(std::make_unique<TPrivate>(*this, target)) {}

TAuxChannel::~TAuxChannel() {
  d_->Destroying = true;
  // The flush comes before CloseAll, whose Drop aborts the socket.
  if (TAuxConnection* client = d_->Client.data(); client != nullptr && !client->Closed) {
    // The reply to "SM -1" leaves before the program ends.
    client->Socket->flush();
  }
  d_->CloseAll();
}

void TAuxChannel::SetSerialResolver(TSerialResolver resolver) {
  d_->Resolver = std::move(resolver);
}

void TAuxChannel::SetAccess(const TAuxAccess& access) {
  d_->Access = access;
}

void TAuxChannel::ConfigureChannel(bool active, int port2, bool spontaneousOn, int value) {
  LogTrace("TAuxForm.ConfigureChannel", active, port2, spontaneousOn, value);
  // Everything is closed even when the call only switches the channel off.
  d_->CloseAll();
  if (!active) {
    return;
  }
  d_->SpontaneousOn = spontaneousOn;
  d_->AccessInEffect = d_->Access;
  if (port2 != 0) {
    d_->Mode = 2;
    d_->Serial = std::make_unique<TSerial>(kSerialBuffer, d_->Resolver);
    d_->Serial->SetPort(port2);
    d_->Serial->SetParams(value, 8, 'N', 1);
    d_->Serial->SetActive(true);
    // On failure Mode stays 2, and reading and sending do nothing while the port is inactive.
    if (!d_->Serial->Active()) {
      LogMessage(kLevelError, "TAuxForm: " + d_->Serial->PortName() + " (" +
                                  d_->Serial->DevicePath() +
                                  ") cannot be opened: " + std::strerror(d_->Serial->LastError()));
    }
  } else {
    d_->Mode = 1;
    d_->Listen(value);
  }
}

bool TAuxChannel::PollChannel() {
  // Called from inside a running command when it handles events: the
  // command's reply goes first.
  if (d_->Running) {
    // Returns only the quit flag, so nothing is read or sent while a command runs.
    return d_->Quit;
  }
  if (d_->Mode == 2) {
    d_->ReadSerial();
    d_->Pump();
  }
  if (!d_->Messages.empty()) {
    // A message is taken from the queue even when Send has no client or port to write to, and is
    // then lost.
    const auto [kind, text] = std::move(d_->Messages.front());
    d_->Messages.pop_front();
    d_->Send("@" + std::to_string(kind) + " " + text);
  }
  if (d_->Messages.empty()) {
    d_->MessagesDropped = false;
  }
  return d_->Quit;
}

void TAuxChannel::SendSpontaneous(int kind, const QString& text) {
  if (!d_->SpontaneousOn) {
    return;
  }
  // A full queue loses its oldest message, and the warning is logged once until PollChannel finds
  // the queue empty.
  if (d_->Messages.size() >= kMaxMessages) {
    d_->Messages.pop_front();
    if (!d_->MessagesDropped) {
      LogMessage(kLevelWarning, "TAuxForm: over " + std::to_string(kMaxMessages) +
                                    " messages waiting, the oldest are dropped");
      d_->MessagesDropped = true;
    }
  }
  d_->Messages.emplace_back(kind, QStringToAnsi(text));
}

int TAuxChannel::Mode() const {
  return d_->Mode;
}

bool TAuxChannel::QuitRequested() const {
  return d_->Quit;
}

uint16_t TAuxChannel::ServerPort() const {
  return d_->Server != nullptr && d_->Server->isListening() ? d_->Server->serverPort() : 0;
}

void TAuxChannel::SetRestDelay(int milliseconds) {
  d_->RestDelayMs = milliseconds;
}

std::size_t TAuxChannel::PendingMessages() const {
  return d_->Messages.size();
}

std::size_t TAuxChannel::UnsentBytes() const {
  const TAuxConnection* client = d_->Client.data();
  return client != nullptr && client->Socket != nullptr
             ? static_cast<std::size_t>(client->Socket->bytesToWrite())
             : 0;
}
