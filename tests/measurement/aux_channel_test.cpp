/*
 * Tests TAuxChannel, which reads text commands from TCP clients or a serial port, runs them
 * against an aux target, answers each with ":" and a number, and sends queued "@" messages. THost
 * is a loopback TCP client that keeps every byte it receives. The fixture wires the channel to
 * TFakeAuxTarget, records each ClientChanged address (empty once the client is gone) and captures
 * log output. AuxSerialTest swaps TCP for a pseudo-terminal. AuxSessionTest connects the channel
 * through TSessionAuxTarget to a TSampleSession that talks over TLink to a simulated instrument.
 * Queued messages go out only from PollChannel, so the tests call it as the main window's timer
 * would.
 */
#include "measurement/aux_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QHostAddress>
#include <QLineEdit>
#include <QTcpSocket>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "aux_fake_target.h"
#include "comm/link.h"
#include "devices/device_entry.h"
#include "loop_test_helpers.h"
#include "measurement/aux_form.h"
#include "measurement/aux_session_target.h"
#include "measurement/sample_session.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "support/system_times.h"
#include "support/temp_folder.h"

namespace sim = trivalon::sim;
using loop_test::Settle;
using loop_test::WaitFor;

namespace {

// A host on the loopback interface, collecting what it receives.
class THost {
 public:
  // connected is false after a 3000 ms timeout, so a test can assert on it instead of writing to a
  // dead socket.
  explicit THost(uint16_t port) {
    socket.connectToHost(QHostAddress::LocalHost, port);
    connected = socket.waitForConnected(3000);
  }
  void Write(const std::string& bytes) {
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    socket.flush();
  }
  // readAll returns only what Qt has buffered so far; appending it keeps the whole stream, so
  // expectations compare everything ever received.
  const std::string& Received() {
    const QByteArray bytes = socket.readAll();
    received.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return received;
  }
  // Handles events until exactly Expected has arrived (or more, or 5 s).
  bool WaitReceived(const std::string& expected) {
    // Handles events for up to 5 s until enough bytes are in. The equality check then fails on
    // extra bytes as well as missing ones.
    WaitFor([&] { return Received().size() >= expected.size(); }, 5);
    return Received() == expected;
  }
  bool Gone() const { return socket.state() == QAbstractSocket::UnconnectedState; }

  QTcpSocket socket;
  bool connected = false;
  std::string received;
};

class AuxChannelTest : public ::testing::Test {
 protected:
  AuxChannelTest() {
    // Empty addresses in clients mark a client that left, so tests can wait for connects and
    // disconnects.
    QObject::connect(&channel, &TAuxChannel::ClientChanged,
                     [this](const QString& address) { clients.push_back(address); });
  }

  void ListenTcp(bool messages = true) {
    // The arguments are enabled, serial port number (0 here, giving TCP mode 1), messages on or
    // off, and a port of 0 so the channel listens on a free port that ServerPort reports.
    channel.ConfigureChannel(true, 0, messages, 0);
    ASSERT_EQ(channel.Mode(), 1);
    ASSERT_NE(channel.ServerPort(), 0);
  }

  // Connected and accepted: it is the channel's client now.
  std::unique_ptr<THost> Connect() {
    // Waits for ClientChanged and not just the TCP connect, because accepting is asynchronous and
    // the host must be the current client before it writes.
    const std::size_t before = clients.size();
    auto host = std::make_unique<THost>(channel.ServerPort());
    EXPECT_TRUE(host->connected);
    EXPECT_TRUE(WaitFor([&] { return clients.size() > before; }, 5));
    return host;
  }

  std::vector<std::string> Logged(int level) const { return recorder.Texts(level); }
  bool LoggedWith(int level, const std::string& part) const {
    for (const std::string& text : recorder.Texts(level)) {
      if (text.find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  TLogRecorder recorder;
  TScopedLogTarget logScope{&recorder};
  TFakeAuxTarget target;
  TAuxChannel channel{target};
  std::vector<QString> clients;
};

// Each line end, a split line, two lines in one write, a rest without line
// end, garbage: a sentinel afterwards shows that nothing else ran.
TEST_F(AuxChannelTest, TcpFraming) {
  // Each case runs on a fresh connection and ends with "SS 9". The sentinel reply ":9" must follow
  // exactly the expected replies, so any extra or lost command shows up.
  struct TCase {
    const char* Name;
    std::vector<std::string> Writes;
    std::string Replies;
  };
  std::string garbage;
  // About 10 KiB of bytes with every CR and LF skipped, which exceeds the 4096-byte line limit.
  // They are discarded with a warning, and the following line end and GM still work.
  for (int i = 0; garbage.size() < 10 * 1024; ++i) {
    const char c = static_cast<char>((i * 37) % 256);
    if (c != '\r' && c != '\n') {
      garbage += c;
    }
  }
  const TCase cases[] = {
      {"CR LF", {"GM\r\n"}, ":0"},
      {"LF", {"GM\n"}, ":0"},
      {"CR", {"GM\r"}, ":0"},
      {"empty lines", {"\r\n\r\n   \n"}, ""},
      {"two in one write", {"SS 1\r\nSS 2\nSS 3\r"}, ":1:2:3"},
      {"split", {"S", "S 4", "\r", "\n"}, ":4"},
      {"garbage", {garbage, "\r\nGM\r\n"}, ":0"},
  };
  ListenTcp();
  // A long rest delay stops the split "S" and "S 4" pieces from running as an unterminated rest
  // during the 20 ms pauses.
  channel.SetRestDelay(5000);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto host = Connect();
    for (const std::string& bytes : c.Writes) {
      host->Write(bytes);
      // Pacing only: lets the pieces arrive as separate reads.
      Settle(20);
    }
    host->Write("SS 9\r\n");
    EXPECT_TRUE(host->WaitReceived(c.Replies + ":9")) << host->received;
  }
  EXPECT_TRUE(LoggedWith(kLevelWarning, "over 4096 bytes discarded"));
}

// A rest without line end runs once no byte follows for a while.
TEST_F(AuxChannelTest, RestWithoutLineEndRunsAfterAPause) {
  ListenTcp();
  auto host = Connect();
  host->Write("SS 7");
  EXPECT_TRUE(host->WaitReceived(":7"));
  host->Write("  SP  3 12");
  EXPECT_TRUE(host->WaitReceived(":7:0"));
  // After a pause an unterminated rest runs as a command, and blanks around and between its words
  // are ignored.
  EXPECT_EQ(target.Calls, (std::vector<std::string>{"ShowWindows 1", "SetProgramm 0 3"}));
}

// Messages go out one per poll, exactly as "@" kind blank text; replies
// exactly as ":" number.
TEST_F(AuxChannelTest, MessagesOnePerPollNothingAppended) {
  // Each PollChannel sends one queued message and returns false while no quit was asked.
  ListenTcp(true);
  auto host = Connect();
  channel.SendSpontaneous(6, QStringLiteral("Sampling active."));
  channel.SendSpontaneous(3, QStringLiteral("3 12 1 0 Sample result. \"/data/\u00C4.txt\""));
  EXPECT_FALSE(channel.PollChannel());
  // The "@" line carries no line end, and the non-ASCII character arrives as the single byte 0xC4,
  // one byte per character.
  EXPECT_TRUE(host->WaitReceived("@6 Sampling active."));
  host->Write("GM\r\n");
  EXPECT_TRUE(host->WaitReceived("@6 Sampling active.:0"));
  EXPECT_FALSE(channel.PollChannel());
  EXPECT_TRUE(
      host->WaitReceived("@6 Sampling active.:0@3 3 12 1 0 Sample result. \"/data/\xC4.txt\""));
}

// "Messages" off: no "@" ever, every command still answers.
TEST_F(AuxChannelTest, MessagesOffStillAnswers) {
  // With messages off, queued messages are never sent, however often the channel is polled.
  ListenTcp(false);
  auto host = Connect();
  channel.SendSpontaneous(6, QStringLiteral("Sampling active."));
  channel.SendSpontaneous(4, QStringLiteral("Sampling off."));
  for (int i = 0; i < 3; ++i) {
    channel.PollChannel();
  }
  host->Write("GM\r\nSS 9\r\n");
  EXPECT_TRUE(host->WaitReceived(":0:9"));
  channel.PollChannel();
  host->Write("SS 8\r\n");
  EXPECT_TRUE(host->WaitReceived(":0:9:8"));
}

// At most 1000 wait; the oldest go, logged once.
TEST_F(AuxChannelTest, MessageQueueKeepsTheNewest1000) {
  // Of the 1005 messages only the last 1000 are kept, and 1010 polls are enough to send them all.
  // The dropped ones cause just one warning.
  ListenTcp(true);
  auto host = Connect();
  for (int i = 0; i < 1005; ++i) {
    channel.SendSpontaneous(3, QString::number(i));
  }
  std::string expected;
  for (int i = 5; i < 1005; ++i) {
    expected += "@3 " + std::to_string(i);
  }
  for (int i = 0; i < 1010; ++i) {
    channel.PollChannel();
  }
  EXPECT_TRUE(host->WaitReceived(expected));
  EXPECT_EQ(Logged(kLevelWarning).size(), 1u);
}

// Commands of every connection run; replies go to the one that connected
// last, also when it never sends; without it they are lost.
TEST_F(AuxChannelTest, RepliesGoToTheLastClient) {
  ListenTcp();
  auto first = Connect();
  auto silent = Connect();
  first->Write("SS 1\r\n");
  // The reply to the first host's command goes to silent, the client that connected last.
  EXPECT_TRUE(silent->WaitReceived(":1"));
  silent->socket.disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] { return !clients.empty() && clients.back().isEmpty(); }, 5));
  first->Write("SS 2\r\n");
  // After silent leaves, the first host's command still reaches the target, but its reply has no
  // client and is lost.
  ASSERT_TRUE(WaitFor([&] { return target.Calls.size() == 2; }, 5));
  EXPECT_EQ(target.Calls, (std::vector<std::string>{"ShowWindows 1", "ShowWindows 1"}));
  auto third = Connect();
  third->Write("SS 3\r\n");
  EXPECT_TRUE(third->WaitReceived(":3"));
  // The first host never gets any reply.
  EXPECT_EQ(first->Received(), "");
  EXPECT_EQ(clients, (std::vector<QString>{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                                           QString(), QStringLiteral("127.0.0.1")}));
}

TEST_F(AuxChannelTest, NinthConnectionClosesTheOldest) {
  ListenTcp();
  std::vector<std::unique_ptr<THost>> hosts;
  for (int i = 0; i < 9; ++i) {
    hosts.push_back(Connect());
  }
  // The ninth connection closes the oldest one only, with a warning; the other eight stay.
  EXPECT_TRUE(WaitFor([&] { return hosts[0]->Gone(); }, 5));
  for (int i = 1; i < 9; ++i) {
    EXPECT_FALSE(hosts[static_cast<std::size_t>(i)]->Gone()) << i;
  }
  EXPECT_TRUE(LoggedWith(kLevelWarning, "too many connections"));
  // The command from hosts[1] is answered to hosts[8], the newest client.
  hosts[1]->Write("SS 5\r\n");
  EXPECT_TRUE(hosts[8]->WaitReceived(":5"));
}

// "AuxClients": addresses, prefixes ending in a separator, subnets.
TEST_F(AuxChannelTest, OnlyListedClientsGetIn) {
  struct TCase {
    const char* Clients;
    bool Allowed;
  };
  const TCase cases[] = {
      {"", true},
      {"127.0.0.1", true},
      {"10.0.0.1, 127.0.0.1", true},
      {"192.168.10.;127.0.0.", true},
      {"10.0.0.0/8 127.0.0.0/8", true},
      {"10.0.0.1", false},
      {"127.0.0.10", false},
      {"127.0.1.", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Clients);
    recorder.Clear();
    // The first field is the address to listen on and the second the client list. Reconfiguring on
    // each pass makes the new list take effect.
    channel.SetAccess({"127.0.0.1", c.Clients});
    ListenTcp();
    THost host(channel.ServerPort());
    ASSERT_TRUE(host.connected);
    host.Write("SS 6\r\n");
    if (c.Allowed) {
      EXPECT_TRUE(host.WaitReceived(":6"));
    } else {
      EXPECT_TRUE(WaitFor([&] { return host.Gone(); }, 5));
      // A refused client is closed and the warning names its address.
      EXPECT_TRUE(LoggedWith(kLevelWarning, "127.0.0.1 refused"));
    }
  }
}

TEST_F(AuxChannelTest, BusyPortIsLoggedAsError) {
  ListenTcp();
  TFakeAuxTarget other;
  TAuxChannel second(other);
  // A second channel on a port already in use keeps mode 1 but has no server port, and the error
  // is logged.
  second.ConfigureChannel(true, 0, false, channel.ServerPort());
  EXPECT_EQ(second.Mode(), 1);
  EXPECT_EQ(second.ServerPort(), 0);
  EXPECT_TRUE(LoggedWith(kLevelError, "cannot listen"));

  TAuxChannel nowhere(other);
  // A listen address that does not resolve also leaves the port at 0.
  nowhere.SetAccess({"no-such-address", ""});
  nowhere.ConfigureChannel(true, 0, false, 0);
  EXPECT_EQ(nowhere.ServerPort(), 0);
  EXPECT_TRUE(LoggedWith(kLevelError, "no address"));
}

// Switching drops the clients and a half-received command.
TEST_F(AuxChannelTest, ConfigureDropsClientsAndHalfCommands) {
  ListenTcp();
  channel.SetRestDelay(5000);
  auto old = Connect();
  old->Write("SS 4");
  Settle(20);
  // Reconfiguring closes the old client (ClientChanged reports an empty address) and throws away
  // its unfinished "SS 4", so only the later "SS 8" reaches the target.
  channel.ConfigureChannel(true, 0, true, 0);
  EXPECT_TRUE(WaitFor([&] { return old->Gone(); }, 5));
  EXPECT_TRUE(clients.back().isEmpty());
  auto host = Connect();
  host->Write("SS 8\r\n");
  EXPECT_TRUE(host->WaitReceived(":8"));
  EXPECT_EQ(target.Calls, std::vector<std::string>{"ShowWindows 1"});

  // Disabling sets mode 0, clears the port and closes the remaining client.
  channel.ConfigureChannel(false, 0, true, 0);
  EXPECT_EQ(channel.Mode(), 0);
  EXPECT_EQ(channel.ServerPort(), 0);
  EXPECT_TRUE(WaitFor([&] { return host->Gone(); }, 5));
}

// A host that never reads fills nothing but its own send buffer and is
// dropped beyond 64 KiB.
TEST_F(AuxChannelTest, ClientThatNeverReadsIsDropped) {
  ListenTcp(true);
  auto host = Connect();
  // With a one-byte read buffer the host stops reading, so data builds up on the channel's side.
  host->socket.setReadBufferSize(1);
  const QString big(70'000, QLatin1Char('x'));
  // Keeps queuing and polling 70,000-character messages until the channel drops the client, for at
  // most 2000 rounds. Settling every 20 rounds lets socket events run.
  for (int i = 0; i < 2000 && !(clients.back().isEmpty()); ++i) {
    channel.SendSpontaneous(3, big);
    channel.PollChannel();
    if (i % 20 == 0) {
      Settle(1);
    }
  }
  EXPECT_TRUE(clients.back().isEmpty());
  EXPECT_TRUE(LoggedWith(kLevelWarning, "unsent"));
}

// Commands arriving while one runs (here a start that handles events) wait
// and run afterwards in order, after its reply; messages wait too.
TEST_F(AuxChannelTest, NoReentryWhileACommandRuns) {
  ListenTcp(true);
  auto host = Connect();
  std::vector<std::string> callsInside;
  // The target's start hook runs inside the "SM 1" command. It queues a message, writes another
  // command and handles events while that command is still running.
  target.OnRemoteControl = [&](int) {
    channel.SendSpontaneous(6, QStringLiteral("Sampling active."));
    host->Write("SS 3\r\n");
    // Pacing only: the bytes arrive while the start handles events.
    Settle(50);
    // Inside a running command PollChannel sends nothing.
    EXPECT_FALSE(channel.PollChannel());
    Settle(50);
    callsInside = target.Calls;
  };
  host->Write("SM 1\r\n");
  // "SS 3" runs only after "SM 1" has answered, and the target saw nothing but the start while it
  // ran.
  EXPECT_TRUE(host->WaitReceived(":1:3"));
  EXPECT_EQ(callsInside, std::vector<std::string>{"RemoteControl 1"});
  channel.PollChannel();
  EXPECT_TRUE(host->WaitReceived(":1:3@6 Sampling active."));
  EXPECT_EQ(target.Calls, (std::vector<std::string>{"RemoteControl 1", "ShowWindows 1"}));
}

// "UF": ":1" is on the wire before the restore starts; its outcome follows
// as message kind 2.
TEST_F(AuxChannelTest, RestoreRepliesFirstThenReportsItsOutcome) {
  TTempFolder temp;
  WriteFileBytes(temp.Path() / "Teil 1.txt", "x");
  target.Folder = temp.Path().string() + "/";
  ListenTcp(true);
  auto host = Connect();
  std::string seenByHost;
  // The restore's execute hook waits until the host has bytes, then records them. This proves ":1"
  // was sent before the restore ran.
  target.Restore.OnExecute = [&] {
    WaitFor([&] { return !host->Received().empty(); }, 5);
    seenByHost = host->received;
  };
  host->Write("UF 3 Teil 1\r\n");
  EXPECT_TRUE(host->WaitReceived(":1"));
  EXPECT_EQ(seenByHost, ":1");
  channel.PollChannel();
  // The outcome arrives as message kind 2 on the next poll.
  EXPECT_TRUE(host->WaitReceived(":1@2 Upload done successfully."));

  // A failing restore is still answered ":1"; the failure comes later as its own "@2" message.
  target.Restore.Succeeds = false;
  host->Write("UF 3 Teil 1\r\n");
  EXPECT_TRUE(host->WaitReceived(":1@2 Upload done successfully.:1"));
  channel.PollChannel();
  EXPECT_TRUE(host->WaitReceived(":1@2 Upload done successfully.:1@2 Upload failed."));
  // The target gets the number and the given name with ".txt" appended, placed in its folder.
  EXPECT_EQ(target.Restore.Calls,
            (std::vector<std::string>{
                "PrepareRestore 3 " + target.Folder + "Teil 1.txt", "ExecuteRestore",
                "PrepareRestore 3 " + target.Folder + "Teil 1.txt", "ExecuteRestore"}));
}

TEST_F(AuxChannelTest, QuitIsAnsweredAndReported) {
  ListenTcp();
  auto host = Connect();
  EXPECT_FALSE(channel.PollChannel());
  // "SM -1" is answered ":1" and sets QuitRequested; the next PollChannel returns true and the
  // target is never called.
  host->Write("SM -1\r\n");
  EXPECT_TRUE(host->WaitReceived(":1"));
  EXPECT_TRUE(channel.QuitRequested());
  EXPECT_TRUE(channel.PollChannel());
  EXPECT_TRUE(target.Calls.empty());
}

// The never shown form mirrors client, command and reply.
TEST(AuxFormTest, MirrorsClientCommandAndReply) {
  // The form owns a channel and shows the current client, the last command and its reply without
  // ever being shown itself.
  TFakeAuxTarget target;
  TAuxForm form(target);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Auxiliary"));
  EXPECT_TRUE(form.EditCmd()->isReadOnly());
  form.Channel().ConfigureChannel(true, 0, false, 0);
  THost host(form.Channel().ServerPort());
  ASSERT_TRUE(WaitFor([&] { return !form.EditClient()->text().isEmpty(); }, 5));
  EXPECT_EQ(form.EditClient()->text(), QStringLiteral("127.0.0.1"));
  host.Write("  gm  \r\n");
  EXPECT_TRUE(host.WaitReceived(":0"));
  // The command is shown trimmed, and lower-case "gm" is accepted.
  EXPECT_EQ(form.EditCmd()->text(), QStringLiteral("gm"));
  EXPECT_EQ(form.EditReply()->text(), QStringLiteral(":0"));
  host.socket.disconnectFromHost();
  EXPECT_TRUE(WaitFor([&] { return form.EditClient()->text().isEmpty(); }, 5));
  EXPECT_FALSE(form.isVisible());
}

// The serial mode on a pseudo-terminal: any control byte ends a command,
// everything sent ends with CR LF.
class AuxSerialTest : public AuxChannelTest {
 protected:
  // Opens a pseudo-terminal master; the resolver hands out its slave path only for port number 5,
  // so any other number cannot be opened.
  AuxSerialTest() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
      slave = ptsname(master);
      // Non-blocking reads let the drain loop in Expect stop once the master is empty.
      fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    channel.SetSerialResolver([this](int number) { return number == 5 ? slave : std::string(); });
  }
  ~AuxSerialTest() override {
    if (master >= 0) {
      ::close(master);
    }
  }

  void Open() {
    ASSERT_FALSE(slave.empty());
    channel.ConfigureChannel(true, 5, true, 9600);
    ASSERT_EQ(channel.Mode(), 2);
  }
  void Write(const std::string& bytes) {
    // A short write would make later expectations meaningless, so the whole buffer must be
    // written.
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Polls as the main window's timer does until Expected has arrived.
  bool Expect(const std::string& expected) {
    // Calls PollChannel on each step as the main window's timer would, then drains the master
    // until read returns no more.
    WaitFor(
        [&] {
          channel.PollChannel();
          char buffer[256];
          ssize_t n = 0;
          while ((n = ::read(master, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
          }
          return received.size() >= expected.size();
        },
        5);
    return received == expected;
  }

  int master = -1;
  std::string slave;
  std::string received;
};

TEST_F(AuxSerialTest, ControlBytesEndCommandsAndOutputEndsWithCrLf) {
  Open();
  Write("GM\r");
  EXPECT_TRUE(Expect(":0\r\n"));
  // LF, CR LF, a NUL byte and ESC each end a command, and leading blanks are dropped. Every reply
  // and message ends with CR LF.
  Write(std::string("SS 1\nSS 2\r\n  SS 3") + '\0' + "SS 4\x1b");
  EXPECT_TRUE(Expect(":0\r\n:1\r\n:2\r\n:3\r\n:4\r\n"));
  channel.SendSpontaneous(6, QStringLiteral("Sampling active."));
  EXPECT_TRUE(Expect(":0\r\n:1\r\n:2\r\n:3\r\n:4\r\n@6 Sampling active.\r\n"));
}

TEST_F(AuxSerialTest, FailingWriteDropsTheMessage) {
  Open();
  ::close(master);
  // With the master closed, writes to the slave fail. The message is dropped and an error logged,
  // and a second message fails the same way without quitting.
  master = -1;
  channel.SendSpontaneous(6, QStringLiteral("Sampling active."));
  EXPECT_FALSE(channel.PollChannel());
  EXPECT_TRUE(LoggedWith(kLevelError, "failed"));
  channel.SendSpontaneous(6, QStringLiteral("Sampling active."));
  EXPECT_FALSE(channel.PollChannel());
}

TEST_F(AuxSerialTest, PortThatCannotBeOpenedLeavesTheChannelSilent) {
  // Port 6 resolves to no device: the mode is still 2, but an error is logged and messages go
  // nowhere.
  channel.ConfigureChannel(true, 6, true, 9600);
  EXPECT_EQ(channel.Mode(), 2);
  EXPECT_TRUE(LoggedWith(kLevelError, "cannot be opened"));
  channel.SendSpontaneous(6, QStringLiteral("Sampling active."));
  EXPECT_FALSE(channel.PollChannel());
}

constexpr int kFirmware = 200901;
constexpr uint32_t kFullStorage = 15 | (1u << 6);

// A host runs measurement operation on simulated instruments.
class AuxSessionTest : public ::testing::Test {
 protected:
  AuxSessionTest() {
    SetProgramTranslator(nullptr);
    // The link's port factory puts a recording port on the simulated bus, which logs each command
    // per address into sent.
    link = std::make_unique<TLink>(
        [this] { return std::make_unique<loop_test::TRecordingPort>(bus, clock, sent); }, prompts,
        clock);
    link->ConfigureLink({1, 1, 9600, 'N', true, false});
    link->SetUserSettings(&linkSettings);
    settings = loop_test::KeepingSettings(temp.File("data"), clock);
    settings.Loop.Disk = &disk;

    sim::TInstrumentConfig config;
    config.Identity.Family = kFamilyOktavis;
    config.Identity.SerialNumber = "41003";
    config.Identity.FirmwareVersion = kFirmware;
    config.Interface.Connection = 1;
    config.Interface.Address = 3;
    config.Measurement.Curve.Points = 60;
    config.Programs = {{0, true, {{"name", "Lager 6204"}}, {}}};
    auto instrument = std::make_unique<sim::TSimInstrument>(config);
    std::string error;
    EXPECT_TRUE(instrument->ApplyParameters(config, error)) << error;
    EXPECT_TRUE(bus.Add(std::move(instrument), &error)) << error;
    TDeviceEntry& entry = entries.emplace_back(NewDeviceEntry("41003", kFamilyOktavis, 3));
    entry.FirmwareVersion = kFirmware;
    entry.StationName = "Station 3";
    entry.AcquisitionFlags = kFullStorage;
    entry.GroupMaster = entry.SerialNumber;
    entry.Active = true;

    TSampleContext context =
        loop_test::SessionContext(*link, prompts, entries, linkSettings, settings);
    // Session messages reach the channel only once it exists, since the channel is built last and
    // reset in the destructor.
    context.SendSpontaneous = [this](int kind, const QString& text) {
      if (channel != nullptr) {
        channel->SendSpontaneous(kind, text);
      }
    };
    session = std::make_unique<TSampleSession>(context);
    // The aux target looks the session up through a lambda on each use, and takes its sample mode
    // from the link settings.
    auxTarget = std::make_unique<TSessionAuxTarget>(
        [this] { return session.get(); },
        TSessionAuxTarget::THooks{[this] { return linkSettings.SampleMode(); }, {}, {}, {}});
    channel = std::make_unique<TAuxChannel>(*auxTarget);
  }

  // The session closes while the channel still exists, because messages sent while closing go
  // through the callback that uses channel. The reset then nulls channel before the target and
  // session are destroyed.
  ~AuxSessionTest() override {
    session->Close();
    channel.reset();
  }

  // Sends Command and polls as the main window does until Reply came.
  bool Ask(THost& host, const std::string& command, const std::string& reply) {
    // The reply is searched for only after the bytes already received, so an earlier identical
    // reply cannot satisfy it.
    const std::size_t from = host.Received().size();
    host.Write(command + "\r\n");
    return Polled(host, reply, from);
  }
  // Polls until Text has arrived after position From.
  bool Polled(THost& host, const std::string& text, std::size_t from = 0) {
    // Polls on each step, for up to 10 s, so queued messages also go out while waiting.
    WaitFor(
        [&] {
          channel->PollChannel();
          return host.Received().find(text, from) != std::string::npos;
        },
        10);
    return host.received.find(text, from) != std::string::npos;
  }

  TTempFolder temp;
  sim::TSimBus bus;
  TFakeTickClock clock{1000};
  loop_test::TSentLog sent;
  TScriptedPrompts prompts;
  TLinkUserSettings linkSettings;
  std::unique_ptr<TLink> link;
  loop_test::TFakeDisk disk;
  TSampleSettings settings;
  std::deque<TDeviceEntry> entries;
  std::unique_ptr<TSampleSession> session;
  std::unique_ptr<TSessionAuxTarget> auxTarget;
  std::unique_ptr<TAuxChannel> channel;
};

// Walks the session through off, start, pause and off again. GM reports 0, 1 and 2 on the way, and
// each change is followed by its "@" message.
TEST_F(AuxSessionTest, HostRunsMeasurementOperation) {
  channel->ConfigureChannel(true, 0, true, 0);
  THost host(channel->ServerPort());
  ASSERT_TRUE(host.connected);
  EXPECT_TRUE(Ask(host, "GM", ":0"));
  // Before sampling starts, CA is answered ":0".
  EXPECT_TRUE(Ask(host, "CA 3 x", ":0"));
  EXPECT_TRUE(Ask(host, "SM 1", ":1"));
  EXPECT_TRUE(Ask(host, "GM", ":1"));
  EXPECT_TRUE(Polled(host, "@6 Sampling active."));
  EXPECT_TRUE(Ask(host, "CA 3 \"A B\"", ":1"));
  EXPECT_TRUE(Ask(host, "sp 3 12", ":1"));
  EXPECT_TRUE(WaitFor([this] { return sent.Count(3, "sp 12") == 1; }));
  // The quoted name "A B" reaches instrument 3 with its blank replaced by '_'.
  EXPECT_EQ(sent.Count(3, "qa A_B"), 1);
  EXPECT_TRUE(Ask(host, "RM 3 \"Nacharbeit\"", ":1"));
  EXPECT_TRUE(Ask(host, "SM 2", ":1"));
  EXPECT_TRUE(Polled(host, "@5 Sampling paused."));
  EXPECT_TRUE(Ask(host, "GM", ":2"));
  // A second pause request is answered ":0".
  EXPECT_TRUE(Ask(host, "SM 2", ":0"));
  EXPECT_TRUE(Ask(host, "SM 0", ":1"));
  EXPECT_TRUE(Polled(host, "@4 Sampling off."));
  EXPECT_TRUE(Ask(host, "GM", ":0"));
  EXPECT_FALSE(session->Active());
  // UF is answered ":0" once sampling is off.
  EXPECT_TRUE(Ask(host, "UF 3 x", ":0"));
}

}  // namespace
