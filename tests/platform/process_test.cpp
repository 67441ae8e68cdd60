/*
 * Runs TProcessStarter on real /bin/sh processes. The command line is split into words, with
 * double quotes keeping spaces together. StartProgram reports whether the program could be started
 * whatever its exit code, and waits for it to end only when asked. Empty, blank, missing and
 * non-executable commands give false. TFakeProcessStarter must record each call's command line and
 * flags and answer with its result field.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

TEST(ProcessTest, WaitExitReturnsAfterTheProgramEndedAndKeepsQuotedWordsTogether) {
  TTempFolder temp;
  // The script name contains a space, so it must be quoted in the command line to arrive as one
  // word.
  const std::string script = temp.File("write args.sh");
  ASSERT_TRUE(WriteFileBytes(script,
                             "sleep 0.1\n"
                             "printf '%s|%s' \"$1\" \"$2\" > \"$(dirname \"$0\")/out.txt\"\n"));
  TProcessStarter starter;
  ASSERT_TRUE(
      starter.StartProgram(Q("/bin/sh \"" + script + "\" \"first word\" second"), true, true));
  EXPECT_EQ(ReadFileBytes(temp.File("out.txt")), "first word|second");
}

TEST(ProcessTest, AProgramThatStartsCountsAsStartedWhateverItsExitCode) {
  TProcessStarter starter;
  EXPECT_TRUE(starter.StartProgram(QStringLiteral("/bin/sh -c \"exit 3\""), false, true));
}

TEST(ProcessTest, ProgramsThatCannotStartGiveFalse) {
  TTempFolder temp;
  ASSERT_TRUE(WriteFileBytes(temp.File("not-executable"), "#!/bin/sh\n"));
  const QString lines[] = {
      QString(),
      QStringLiteral("   "),
      QStringLiteral("/nonexistent/trivalon-plugin --run"),
      Q(temp.File("not-executable")),
  };
  TProcessStarter starter;
  for (const QString& line : lines) {
    for (bool waitExit : {false, true}) {
      EXPECT_FALSE(starter.StartProgram(line, true, waitExit))
          << line.toStdString() << " waitExit=" << waitExit;
    }
  }
}

// The detached program waits for a file that the test creates only after
// StartProgram has returned, so a StartProgram that waited would never return.
TEST(ProcessTest, WithoutWaitExitTheProgramRunsOnAfterTheCall) {
  TTempFolder temp;
  const std::string go = temp.File("go");
  const std::string done = temp.File("done");
  TProcessStarter starter;
  // The child checks for the go file up to 500 times, 20 ms apart, about 10 s in all, so it ends
  // even if the test never creates the file.
  ASSERT_TRUE(starter.StartProgram(Q("/bin/sh -c \"i=0; while [ ! -e '" + go +
                                     "' ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done; "
                                     "echo ok > '" +
                                     done + "'\""),
                                   true, false));
  ASSERT_TRUE(WriteFileBytes(go, ""));
  // Bounded wait for the other process; not a timing assertion.
  for (int i = 0; i < 500 && ReadFileBytes(done) != "ok\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(ReadFileBytes(done), "ok\n");
}

TEST(FakeProcessStarterTest, RecordsCallsAndAnswersAsTold) {
  TFakeProcessStarter fake;
  // Calls go through the interface, the way code using the starter would make them.
  IProcessStarter& starter = fake;
  EXPECT_TRUE(starter.StartProgram(QStringLiteral("merivo.sh a"), true, false));
  fake.result = false;
  EXPECT_FALSE(starter.StartProgram(QStringLiteral("plugin"), false, true));
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0].commandLine, QStringLiteral("merivo.sh a"));
  EXPECT_TRUE(fake.calls[0].waitIdle);
  EXPECT_FALSE(fake.calls[0].waitExit);
  EXPECT_TRUE(fake.calls[1].waitExit);
}

}  // namespace
