#pragma once

// The auxiliary channel: a line controller or host sends short text
// commands over TCP or a second serial port and gets a reply to each, and,
// when switched on, the spontaneous messages of measurement operation.
// Everything runs on the UI thread (socket events, the main window's poll
// timer); commands for the instruments only queue tasks for the
// acquisition thread.

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class IPlcRestore;

// What the host's commands act on. Texts are Windows-1252, already cut to
// the command's length.
class IAuxTarget {
 public:
  virtual ~IAuxTarget() = default;
  // "SampleMode": -1 link busy with other work, 0 off, 1 active, 2 paused.
  virtual int SampleMode() const = 0;
  // Kind 0 stop, 1 start or continue, 2 pause; true when done.
  virtual bool RemoteControl(int kind) = 0;
  // "SS": main window and measurement window to normal size, or minimised.
  virtual void ShowWindows(bool normal) = 0;
  // False while measurement operation is off (or the task queue is full).
  virtual bool SetCommand(int address, const std::string& text) = 0;
  virtual bool SetProgramm(int address, int number) = 0;
  virtual bool SetContainerA(int address, const std::string& text) = 0;
  virtual bool SetContainerB(int address, const std::string& text) = 0;
  virtual bool SetRemark(int address, const std::string& text) = 0;
  virtual bool SetUserName(const std::string& text) = 0;
  // "UF": the parameter folder (UTF-8, trailing '/') and the restore;
  // none = no restore possible here (answers ":0").
  virtual std::string ParameterFolder() const = 0;
  virtual IPlcRestore* PlcRestore() = 0;
};

// Who may reach the TCP server (user.ini "Manual").
struct TAuxAccess {
  // "Listen": the address to listen on; empty = every interface.
  std::string Listen;
  // "AuxClients": addresses or prefixes (e.g. "192.168.10.", "127.0.0.1")
  // separated by blanks, commas or semicolons; empty = anyone.
  std::string Clients;
};

class TAuxChannel : public QObject {
  Q_OBJECT

 public:
  // COM number → device path (the program's port list); none = /dev/ttyS(n-1).
  using TSerialResolver = std::function<std::string(int number)>;

  explicit TAuxChannel(IAuxTarget& target, QObject* parent = nullptr);
  ~TAuxChannel() override;

  void SetSerialResolver(TSerialResolver resolver);
  // Takes effect at the next ConfigureChannel.
  void SetAccess(const TAuxAccess& access);

  // Closes everything, forgets the client and the half-received command;
  // when Active opens COM Port2 at Value baud (Port2 ≠ 0) or listens on
  // TCP port Value (Port2 = 0; Value 0 takes a free port, see ServerPort).
  void ConfigureChannel(bool active, int port2, bool spontaneousOn, int value);
  // The main window's timer: serial input, then one queued message. True
  // when the host asked the program to end ("SM -1").
  bool PollChannel();
  // Queued when "Messages" is on, else dropped.
  void SendSpontaneous(int kind, const QString& text);

  // 0 off, 1 TCP server, 2 serial port.
  int Mode() const;
  bool QuitRequested() const;
  // The TCP port listened on; 0 when not listening.
  uint16_t ServerPort() const;
  // How long a TCP line without line end waits for more bytes before it
  // runs (100 ms); tests stretch it to make a split deterministic.
  void SetRestDelay(int milliseconds);
  // Spontaneous messages not yet sent (a tool drains them before it ends).
  std::size_t PendingMessages() const;
  // Bytes written to a TCP client but not yet handed to the system.
  std::size_t UnsentBytes() const;

 signals:
  // What TAuxForm mirrors: "EditClient", "EditCmd", "EditReply".
  void ClientChanged(const QString& address);
  void CommandReceived(const QString& command);
  void ReplySent(const QString& reply);

 private:
  struct TPrivate;
  std::unique_ptr<TPrivate> d_;
};
