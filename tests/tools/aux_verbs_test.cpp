/*
 * Tests the aux verb in three parts: a splitter that cuts the program's byte stream into replies
 * (':' and a number), messages ('@', a kind and text) and other items; the parsing of target,
 * commands and --listen; and RunAux against a fake program on a loopback TCP server in a thread of
 * its own. Each splitter case runs once as read and once byte by byte, then flushes to see what
 * quiet adds. The verb tests check the printed lines, the exit status and the exact bytes the
 * program received.
 */
#include "tools/aux_verbs.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/exit_codes.h"

namespace {

using TKind = TAuxItem::TKind;

// One expected item: Number is the value for a reply, the kind for a message and 0 for anything
// else; Text is filled only for messages.
struct TExpected {
  TKind Kind;
  std::string Raw;
  int Number;
  std::string Text;
};

// R, M and O build the three kinds of expected item so each case fits in a few lines.
TExpected R(const std::string& raw, int number) {
  return {TKind::Reply, raw, number, {}};
}

TExpected M(const std::string& raw, int kind, const std::string& text) {
  return {TKind::Message, raw, kind, text};
}

TExpected O(const std::string& raw) {
  return {TKind::Other, raw, 0, {}};
}

struct TSplitCase {
  const char* Name;
  // Chunks passed to Feed in order, each standing for one read from the socket.
  std::vector<std::string> Reads;
  // Items complete without quiet; Pending says whether more is held back.
  std::vector<TExpected> Items;
  bool Pending;
  // What quiet on the line adds.
  std::vector<TExpected> AfterQuiet;
};

std::vector<TSplitCase> SplitCases() {
  // kind3 holds ':' and '@' inside its quoted file name, so the cases show that a kind-3 message
  // ends only at its closing quote and not at either sign.
  const std::string kind3 = "@3 3 12 1 0 Sample result. \"/daten/Linie 1/A:3@B.dat\"";
  // Worked example: ':1:0@6 Sampling active.:2' yields ':1', ':0' and the message at once, while
  // ':2' stays pending because more digits could follow; only Flush settles it, as ':1', '2', '7'
  // becoming ':127' shows. The garbage case passes its length, 28, so the embedded NUL byte stays
  // in the string.
  return {
      {"replies glued to a message",
       {":1:0@6 Sampling active.:2"},
       {R(":1", 1), R(":0", 0), M("@6 Sampling active.", 6, "Sampling active.")},
       true,
       {R(":2", 2)}},
      {"negative reply",
       {":-1@5 Sampling paused.:1"},
       {R(":-1", -1), M("@5 Sampling paused.", 5, "Sampling paused.")},
       true,
       {R(":1", 1)}},
      {"kind 3 ends at the closing quote, whatever the file name holds",
       {kind3 + ":1"},
       {M(kind3, 3, kind3.substr(3))},
       true,
       {R(":1", 1)}},
      {"kind 3 followed by a message",
       {kind3 + "@4 Sampling off."},
       {M(kind3, 3, kind3.substr(3))},
       true,
       {M("@4 Sampling off.", 4, "Sampling off.")}},
      {"display name with ':' and '@' before \" started.\"",
       {"@0 Linie 2: Pr\xFC"
        "fplatz@3 started.:1"},
       {M("@0 Linie 2: Pr\xFC"
          "fplatz@3 started.",
          0,
          "Linie 2: Pr\xFC"
          "fplatz@3 started.")},
       true,
       {R(":1", 1)}},
      {"messages split across reads",
       {":", "1@", "5 Samp", "ling paused.", ":", "0@3 1 4 0 0 Sample re", "sult. \"a", " b.dat",
        "\""},
       {R(":1", 1), M("@5 Sampling paused.", 5, "Sampling paused."), R(":0", 0),
        M("@3 1 4 0 0 Sample result. \"a b.dat\"", 3, "1 4 0 0 Sample result. \"a b.dat\"")},
       false,
       {}},
      {"reply digits split across reads", {":1", "2", "7"}, {}, true, {R(":127", 127)}},
      {"CR LF of a serial host ends each item",
       {"@4 Sampling off.\r\n:1\r\n@7 Neu: 5\r\n\r\n@2 Upload failed.\r", "\n"},
       {M("@4 Sampling off.", 4, "Sampling off."), R(":1", 1), M("@7 Neu: 5", 7, "Neu: 5"),
        M("@2 Upload failed.", 2, "Upload failed.")},
       false,
       {}},
      {"an unknown text runs until quiet",
       {"@2 Upload abgebrochen:1"},
       {},
       true,
       {M("@2 Upload abgebrochen:1", 2, "Upload abgebrochen:1")}},
      {"garbage stands apart from the forms",
       {std::string("xy\0z:1:x@@6x:99999999999@ :2", 28)},
       {O(std::string("xy\0z", 4)), R(":1", 1), O(":x"), O("@"), O("@6x"), O(":99999999999"),
        O("@ ")},
       true,
       {R(":2", 2)}},
      {"half forms at quiet",
       {"@3 1 2 0 0 Sample result. \"halb"},
       {},
       true,
       {M("@3 1 2 0 0 Sample result. \"halb", 3, "1 2 0 0 Sample result. \"halb")}},
      {"a lone colon at quiet", {":"}, {}, true, {O(":")}},
      {"a kind without text at quiet", {"@6"}, {}, true, {O("@6")}},
      {"overlong garbage is cut",
       {std::string(TAuxStreamSplitter::kMaxItem + 10, 'x')},
       {O(std::string(TAuxStreamSplitter::kMaxItem, 'x'))},
       true,
       {O(std::string(10, 'x'))}},
  };
}

// ASSERT_EQ on the count leaves this helper before the loop indexes, so a size mismatch is
// reported once and nothing past either vector is read; kinds compare as int so a failure prints
// numbers.
void ExpectItems(const std::vector<TAuxItem>& items, const std::vector<TExpected>& expected,
                 const std::string& where) {
  ASSERT_EQ(items.size(), expected.size()) << where;
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(static_cast<int>(items[i].Kind), static_cast<int>(expected[i].Kind))
        << where << " item " << i;
    EXPECT_EQ(items[i].Raw, expected[i].Raw) << where << " item " << i;
    EXPECT_EQ(items[i].Number, expected[i].Number) << where << " item " << i;
    EXPECT_EQ(items[i].Text, expected[i].Text) << where << " item " << i;
  }
}

TEST(AuxStreamSplitterTest, SplitsByForms) {
  for (const TSplitCase& test : SplitCases()) {
    // The reads as they came, then byte by byte: how TCP cuts the stream
    // must not matter.
    for (const bool byteWise : {false, true}) {
      const std::string where = std::string(test.Name) + (byteWise ? " (byte-wise)" : "");
      TAuxStreamSplitter splitter;
      std::vector<TAuxItem> items;
      for (const std::string& read : test.Reads) {
        if (byteWise) {
          for (const char c : read) {
            splitter.Feed(std::string_view(&c, 1), items);
          }
        } else {
          splitter.Feed(read, items);
        }
      }
      ExpectItems(items, test.Items, where);
      // Pending is read before Flush: it tells whether bytes are held that only quiet can settle.
      EXPECT_EQ(splitter.Pending(), test.Pending) << where;
      items.clear();
      // Flush stands for quiet on the line; afterwards nothing may remain pending.
      splitter.Flush(items);
      ExpectItems(items, test.AfterQuiet, where + " after quiet");
      EXPECT_FALSE(splitter.Pending()) << where;
    }
  }
}

// Bracketed IPv6 hosts lose their brackets, --listen takes seconds that may be decimal and turns
// them into milliseconds (0.5 gives 500, 3 gives 3000), and with --listen the command list may be
// empty.
TEST(AuxArgumentsTest, AcceptsTargetsCommandsAndListen) {
  struct TCase {
    std::vector<std::string> Verb;
    std::string Host;
    uint16_t Port;
    std::vector<std::string> Commands;
    int ListenMs;
  };
  const TCase cases[] = {
      {{"aux", "127.0.0.1:6148", "GM"}, "127.0.0.1", 6148, {"GM"}, 0},
      {{"aux", "[::1]:6148", "SS 1", "SM 2"}, "::1", 6148, {"SS 1", "SM 2"}, 0},
      {{"aux", "plc-7:1", "GM", "--listen", "0.5"}, "plc-7", 1, {"GM"}, 500},
      {{"aux", "localhost:65535", "--listen", "3"}, "localhost", 65535, {}, 3000},
  };
  for (const TCase& test : cases) {
    TAuxArguments arguments;
    std::string problem;
    ASSERT_TRUE(ParseAuxArguments(test.Verb, arguments, problem)) << test.Verb[1] << problem;
    EXPECT_EQ(arguments.Host, test.Host);
    EXPECT_EQ(arguments.Port, test.Port);
    EXPECT_EQ(arguments.Commands, test.Commands);
    EXPECT_EQ(arguments.ListenMs, test.ListenMs);
  }
}

// Refused: no command without --listen, a missing port or one out of range (0, 65536), a port with
// trailing letters, an empty host, an unbracketed IPv6 host or a bracket not followed by ':', an
// empty command, one holding CR LF, and a --listen value that is missing, negative or carries a
// unit.
TEST(AuxArgumentsTest, RefusesWhatCannotWork) {
  const std::vector<std::vector<std::string>> cases = {
      {"aux"},
      {"aux", "127.0.0.1:6148"},
      {"aux", "127.0.0.1", "GM"},
      {"aux", "127.0.0.1:0", "GM"},
      {"aux", "127.0.0.1:65536", "GM"},
      {"aux", "127.0.0.1:61x", "GM"},
      {"aux", ":6148", "GM"},
      {"aux", "::1:6148", "GM"},
      {"aux", "[::1]6148", "GM"},
      {"aux", "127.0.0.1:6148", ""},
      {"aux", "127.0.0.1:6148", "GM\r\nSM 0"},
      {"aux", "127.0.0.1:6148", "GM", "--listen"},
      {"aux", "127.0.0.1:6148", "GM", "--listen", "-1"},
      {"aux", "127.0.0.1:6148", "GM", "--listen", "2s"},
  };
  for (const std::vector<std::string>& verb : cases) {
    TAuxArguments arguments;
    std::string problem;
    // The target and last word are shown only when they exist, since the first case is the bare
    // verb.
    EXPECT_FALSE(ParseAuxArguments(verb, arguments, problem))
        << (verb.size() > 1 ? verb[1] : "") << " " << (verb.size() > 2 ? verb.back() : "");
    EXPECT_FALSE(problem.empty());
  }
}

// What the program writes for a command: each chunk a write of its own;
// Close ends the connection afterwards ("SM -1").
struct TAnswer {
  std::vector<std::string> Chunks;
  bool Close = false;
};

// The program's side in a thread of its own, as the verb blocks its thread
// in the socket's waits. Commands without an answer stay unanswered.
class TFakeProgram {
 public:
  // The constructor waits on the future until Serve has bound its port, so Port is valid once
  // construction returns and the verb cannot connect too early.
  explicit TFakeProgram(std::map<std::string, TAnswer> answers) : answers_(std::move(answers)) {
    std::future<uint16_t> port = listening_.get_future();
    thread_ = std::thread([this] { Serve(); });
    port_ = port.get();
  }

  ~TFakeProgram() { Join(); }

  uint16_t Port() const { return port_; }

  // Everything received, once the verb has gone.
  std::string Received() {
    // Joining first waits until Serve returns, after the client closes, after a Close answer or
    // after 10 s without data, so received_ is read without racing the thread.
    Join();
    return received_;
  }

 private:
  void Join() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  void Serve() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    listening_.set_value(server.serverPort());
    // Only one connection is served; if none arrives within 10 s, Serve ends and Received stays
    // empty.
    if (!server.waitForNewConnection(10000)) {
      return;
    }
    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
    std::string line;
    while (socket->state() == QAbstractSocket::ConnectedState) {
      // Bytes already buffered are taken before any wait; 10 s without data, or a closed peer,
      // ends the loop.
      if (socket->bytesAvailable() <= 0 && !socket->waitForReadyRead(10000)) {
        break;
      }
      const QByteArray bytes = socket->readAll();
      received_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      // Input is cut into lines at '\n' with a trailing '\r' dropped, so 'GM\r\n' looks up 'GM'; a
      // line with no entry gets no answer at all, which the unanswered-command test relies on.
      for (const char c : bytes) {
        if (c != '\n') {
          line += c;
          continue;
        }
        if (!line.empty() && line.back() == '\r') {
          line.pop_back();
        }
        const auto answer = answers_.find(line);
        line.clear();
        if (answer == answers_.end()) {
          continue;
        }
        // Each chunk is written and waited for before the next, so the chunks leave as separate
        // writes and the verb has to join them, as with the kind-3 message that is cut inside its
        // file name.
        for (const std::string& chunk : answer->second.Chunks) {
          socket->write(chunk.data(), static_cast<qint64>(chunk.size()));
          socket->waitForBytesWritten(1000);
        }
        // Serve returns right after disconnecting, so nothing sent after a Close command is read.
        if (answer->second.Close) {
          socket->disconnectFromHost();
          return;
        }
      }
    }
  }

  std::map<std::string, TAnswer> answers_;
  std::promise<uint16_t> listening_;
  std::thread thread_;
  uint16_t port_ = 0;
  std::string received_;
};

class AuxVerbTest : public ::testing::Test {
 protected:
  int Run(uint16_t port, const std::vector<std::string>& commands, int listenMs = 0) {
    TAuxArguments arguments;
    arguments.Host = "127.0.0.1";
    arguments.Port = port;
    arguments.Commands = commands;
    arguments.ListenMs = listenMs;
    TAuxVerbContext context;
    // The unanswered command must not cost the real 2 s.
    context.ReplyTimeoutMs = 300;
    context.Out = &out_;
    context.Err = &err_;
    return RunAux(arguments, context);
  }

  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(AuxVerbTest, SendsEachCommandAndPrintsRepliesAndMessagesInOrder) {
  TFakeProgram program({
      {"SS 1", {{":1"}}},
      {"GM", {{":1"}}},
      // The reply and the message that the pause sends right behind it.
      {"SM 2", {{":1", "@5 Sampling paused."}}},
      {"CA 3 \"M\xFCller A\"", {{":1@3 3 12 1 0 Sample result. \"/daten/Pr\xFC", "fung 1.dat\""}}},
  });
  // The command is written with ü as in the source and arrives as the single byte \xFC, while the
  // answer's \xFC bytes come back printed as ü, so the verb converts in both directions.
  EXPECT_EQ(Run(program.Port(), {"SS 1", "GM", "SM 2", "CA 3 \"Müller A\""}), 0) << err_.str();
  // Each reply and message prints on its own line in arrival order: SM 2 gives ':1' and then the
  // message sent right behind it.
  EXPECT_EQ(out_.str(),
            ":1\n:1\n:1\n@5 Sampling paused.\n:1\n"
            "@3 3 12 1 0 Sample result. \"/daten/Prüfung 1.dat\"\n");
  // CR LF after each command, the texts in Windows-1252.
  EXPECT_EQ(program.Received(), "SS 1\r\nGM\r\nSM 2\r\nCA 3 \"M\xFCller A\"\r\n");
}

TEST_F(AuxVerbTest, ListensUntilTheProgramClosesTheConnection) {
  TFakeProgram program({
      {"SM -1",
       {{":1", "@6 Sampling active.", "@3 1 5 0 0 Sample result. \"a.dat\"", "@4 Sampling off."},
        true}},
  });
  // A 30 s listen is cut short by the close, which still counts as success and is reported on the
  // error stream.
  EXPECT_EQ(Run(program.Port(), {"SM -1"}, 30000), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            ":1\n@6 Sampling active.\n@3 1 5 0 0 Sample result. \"a.dat\"\n@4 Sampling off.\n");
  EXPECT_NE(err_.str().find("closed the connection"), std::string::npos);
}

TEST_F(AuxVerbTest, AnUnansweredCommandEndsTheVerbWithSeven) {
  // XX 1 has no entry, so the verb waits out the 300 ms reply time-out set in Run.
  TFakeProgram program({{"GM", {{":0"}}}});
  // "XX" is unknown to the program: no reply; "GM" after it is not sent.
  EXPECT_EQ(Run(program.Port(), {"XX 1", "GM"}), kExitNoReply);
  EXPECT_EQ(out_.str(), "");
  EXPECT_NE(err_.str().find("no reply to \"XX 1\""), std::string::npos) << err_.str();
  EXPECT_EQ(program.Received(), "XX 1\r\n");
}

TEST_F(AuxVerbTest, ALostConnectionEndsTheVerbWithNine) {
  // The connection closes after the first reply, so GM cannot get through and only ':1' is
  // printed.
  TFakeProgram program({{"SM -1", {{":1"}, true}}});
  EXPECT_EQ(Run(program.Port(), {"SM -1", "GM"}), kExitNoConnection);
  EXPECT_EQ(out_.str(), ":1\n");
}

TEST_F(AuxVerbTest, AClosedPortEndsTheVerbWithNine) {
  uint16_t port = 0;
  {
    // The server is destroyed at the closing brace, so the port it was given is closed again by
    // the time the verb connects.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    port = server.serverPort();
  }
  EXPECT_EQ(Run(port, {"GM"}), kExitNoConnection);
  EXPECT_NE(err_.str().find("cannot connect to 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << err_.str();
}

}  // namespace
