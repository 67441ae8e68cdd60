/*
 * Runs the link and the command-line tool against a scripted instrument on a real pseudo terminal
 * instead of a fake port. Each TPtyInstrument gets a list of expected writes with their answers
 * and exposes its slave device path. The first test hands that path to a TSerial made by the
 * link's port factory. The fixture starts the tool as a child process with QProcess and checks its
 * exit code, standard output and standard error: 0 on success, the link result code on transfer
 * failures, and 10 for rejected arguments.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <memory>
#include <string>

#include "comm/link.h"
#include "comm/serial.h"
#include "comm_helpers.h"
#include "common/reply_buffer.h"
#include "platform/user_prompts.h"
#include "support/temp_folder.h"

namespace {

// Builds the three exchanges of a plain query. The request is acknowledged, the poll gets the
// reply block, and the master's ACK is answered with EOT, which ends the reply.
TPtyInstrument::TScript IdExchange(int address, const std::string& reply) {
  return {{RequestFrame(address, "id"), Byte(kAck)},
          {PollFrame(address), ReplyBlock(reply)},
          {Byte(kAck), Byte(kEot)}};
}

TEST(LinkPtyTest, QueryOverARealPseudoTerminal) {
  TPtyInstrument instrument(IdExchange(1, "6148 4711 1.07"));
  ASSERT_FALSE(instrument.Slave().empty());
  TScriptedPrompts prompts;
  const std::string path = instrument.Slave();
  // The factory ignores the port number the link passes and always opens the slave path. The path
  // is captured by copy in both lambdas, so it outlives this scope's string.
  TLink link([path] { return std::make_unique<TSerial>(4096, [path](int) { return path; }); },
             prompts);
  // Port 1 is needed so OpenLink makes a port at all, since port 0 opens nothing. The rest is
  // 57600 baud, no parity, block check on and no abort on error.
  link.ConfigureLink({1, 0, 57600, 'N', true, false});
  ASSERT_TRUE(link.OpenLink(0, 0));
  EXPECT_TRUE(link.QueryCommand(1, "id"));
  EXPECT_EQ(link.LastLinkResult(), kLinkNoError);
  EXPECT_EQ(ReplyText(), "6148 4711 1.07");
  // A silent address times out with the right result.
  EXPECT_FALSE(link.SendCommand(2, "sp 1"));
  // Address 2 has no step in the script, so the request goes unanswered, and with no retries the
  // send ends after one wait.
  EXPECT_EQ(link.LastLinkResult(), kLinkNoResponse);
  link.CloseLink();
  // Neither the exchange nor the silent address may raise a user prompt.
  EXPECT_TRUE(prompts.asked.empty());
}

// The command-line tool, run as a separate program against the same kind
// of instrument.
class TrivalonctlTest : public ::testing::Test {
 protected:
  struct TRun {
    int Exit = -1;
    QString Out;
    QString Err;
  };

  TRun Run(QStringList arguments) {
    // Keep the user's own settings out of it.
    arguments.prepend(QString::fromStdString(temp.File("none.ini")));
    // Prepending the flag after the file puts --settings first, followed by the file name.
    arguments.prepend(QStringLiteral("--settings"));
    QProcess process;
    process.start(QStringLiteral(TRIVALONCTL), arguments);
    TRun run;
    // A tool that runs past 10 s is killed, and the run keeps Exit -1 and empty output. Every exit
    // check then fails instead of the test hanging.
    if (!process.waitForFinished(10000)) {
      process.kill();
      process.waitForFinished(1000);
      return run;
    }
    // A crash counts as -1, not as its exit code.
    run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
  }

  TTempFolder temp;
};

TEST_F(TrivalonctlTest, QueryPrintsTheReply) {
  // The literal is split after the \xfc escape because a hex escape would otherwise also take the
  // following f as a hex digit. That single byte must reach standard output as the UTF-8 text in
  // the expectation below.
  TPtyInstrument instrument(IdExchange(5,
                                       "6148 4711 Pr\xfc"
                                       "fstand"));
  ASSERT_FALSE(instrument.Slave().empty());
  const std::string spy = temp.File("t.spy");
  const TRun run = Run({QStringLiteral("--port"), QString::fromStdString(instrument.Slave()),
                        QStringLiteral("--baud"), QStringLiteral("57600"), QStringLiteral("--spy"),
                        QString::fromStdString(spy), QStringLiteral("query"), QStringLiteral("5"),
                        QStringLiteral("id")});
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, QStringLiteral("6148 4711 Prüfstand\n"));
  const std::string record = ReadFileBytes(spy);
  ASSERT_FALSE(record.empty());
  // The spy file must be written with content, and its first byte must be 0xFF.
  EXPECT_EQ(static_cast<unsigned char>(record[0]), 0xFF);
}

TEST_F(TrivalonctlTest, MultiBlockQueryPrintsOneLinePerBlock) {
  TPtyInstrument instrument({{RequestFrame(1, "gv"), Byte(kAck)},
                             {PollFrame(1), ReplyBlock("0 2 3")},
                             {Byte(kAck), ReplyBlock("10 20")},
                             {Byte(kAck), ReplyBlock("11 21")},
                             {Byte(kAck), Byte(kEot)}});
  const TRun run = Run({QStringLiteral("--port"), QString::fromStdString(instrument.Slave()),
                        QStringLiteral("query"), QStringLiteral("1"), QStringLiteral("gv")});
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, QStringLiteral("0 2 3\n10 20\n11 21\n"));
}

// A curve that breaks off is no shorter curve: nothing reaches standard
// output unless every block arrived.
TEST_F(TrivalonctlTest, MultiBlockQueryThatFailsPrintsNothing) {
  // A block with 0x80 as its check byte. The assertion below makes sure 0x80 is not by chance the
  // correct check, or the test would send a good block.
  const std::string badBlock = Byte(kStx) + "10 20" + Byte(kEtx) + Byte(0x80);
  ASSERT_NE(badBlock, ReplyBlock("10 20"));
  TPtyInstrument instrument({{RequestFrame(1, "gv"), Byte(kAck)},
                             {PollFrame(1), ReplyBlock("0 2 3")},
                             {Byte(kAck), badBlock},
                             {Byte(kNak), ""}});
  // The master answers the bad block with NAK and gets nothing back, so the query ends with the
  // bad block check result and the first block already received is never printed.
  const TRun run = Run({QStringLiteral("--port"), QString::fromStdString(instrument.Slave()),
                        QStringLiteral("query"), QStringLiteral("1"), QStringLiteral("gv")});
  EXPECT_EQ(run.Exit, kLinkBadBlockcheck);
  EXPECT_EQ(run.Out, QString());
  EXPECT_EQ(run.Err, QStringLiteral("ERROR: BAD BLOCKCHECK\n"));
}

TEST_F(TrivalonctlTest, FailuresExitWithTheResultCode) {
  // Only the probe is scripted, so the later send to address 4 finds a silent line.
  TPtyInstrument instrument({{ProbeFrame(3), Byte(kNak)}});
  const QString port = QString::fromStdString(instrument.Slave());
  TRun run = Run({QStringLiteral("--port"), port, QStringLiteral("probe"), QStringLiteral("3")});
  // Any answer byte, even NAK, makes the probe succeed.
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();

  run = Run({QStringLiteral("--port"), port, QStringLiteral("send"), QStringLiteral("4"),
             QStringLiteral("sp 1")});
  EXPECT_EQ(run.Exit, kLinkNoResponse);
  EXPECT_EQ(run.Err, QStringLiteral("ERROR: NO RESPONSE (ACK MISSING)\n"));

  run = Run({QStringLiteral("--port"), QStringLiteral("/nonexistent/tty"), QStringLiteral("send"),
             QStringLiteral("4"), QStringLiteral("sp 1")});
  // A port that cannot be opened exits with the literal 9.
  EXPECT_EQ(run.Exit, 9);
}

TEST_F(TrivalonctlTest, ArgumentsAreChecked) {
  const struct {
    QStringList Arguments;
    int Exit;
  } cases[] = {
      {{QStringLiteral("--help")}, 0},
      {{}, 10},
      {{QStringLiteral("query"), QStringLiteral("1")}, 10},
      {{QStringLiteral("query"), QStringLiteral("100"), QStringLiteral("id")}, 10},
      {{QStringLiteral("--baud"), QStringLiteral("4800"), QStringLiteral("ports")}, 10},
      {{QStringLiteral("--parity"), QStringLiteral("X"), QStringLiteral("ports")}, 10},
      {{QStringLiteral("--bogus"), QStringLiteral("1"), QStringLiteral("ports")}, 10},
      {{QStringLiteral("dance")}, 10},
  };
  // A failing case names itself by its joined arguments. Address 100 is refused for query even
  // though the frame helpers can write three-digit addresses, and 4800 baud and parity X are
  // rejected like unknown options and commands.
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.Arguments).Exit, c.Exit) << c.Arguments.join(QLatin1Char(' ')).toStdString();
  }
  EXPECT_TRUE(Run({QStringLiteral("--help")}).Out.contains(QStringLiteral("--no-blockcheck")));
}

}  // namespace
