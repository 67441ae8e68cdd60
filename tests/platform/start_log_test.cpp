/*
 * Tests TLog, the start-up log. TLog writes one timestamped, CRLF-ended line per Write to a fixed
 * file path below the local folder, or below the roaming folder when the local one is empty. The
 * fixture's clock hands out queued times one per call. Each test therefore queues one time for
 * each Write it makes.
 */
#include "platform/start_log.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "support/system_times.h"
#include "support/temp_folder.h"

namespace {

class StartLogTest : public ::testing::Test {
 protected:
  TTempFolder folder;
  std::string local = folder.File("local");
  std::string roaming = folder.File("roaming");
  std::string expectedPath = folder.File("local/Kestrova/Trivalon 6148/Startlog.txt");
  std::deque<TSystemTime> times;
  // Pops one queued time per call. The queue must hold a time for every Write, including one whose
  // line is lost.
  TLocalClock clock = [this] {
    TSystemTime next = times.front();
    times.pop_front();
    return next;
  };
};

TEST_F(StartLogTest, WritesTimedLinesInOrder) {
  times = {TestTime(9, 5, 3, 7), TestTime(13, 45, 59, 120), TestTime(0, 0, 0, 999)};
  TLog log(local, roaming, clock);
  EXPECT_EQ(log.Path(), expectedPath);
  log.Write("Trivalon.Start");
  log.Write("Trivalon.CreateMutex");
  // An empty text still writes the time followed by two spaces.
  log.Write("");

  EXPECT_EQ(ReadFileBytes(expectedPath),
            "09:05:03.007  Trivalon.Start\r\n"
            "13:45:59.120  Trivalon.CreateMutex\r\n"
            "00:00:00.999  \r\n");
}

TEST_F(StartLogTest, EveryStartBeginsAFreshFile) {
  std::filesystem::create_directories(std::filesystem::path(expectedPath).parent_path());
  ASSERT_TRUE(WriteFileBytes(expectedPath, "12:00:00.000  Previous run\r\n"));
  times = {TestTime(8, 0, 0, 0)};
  TLog log(local, roaming, clock);
  // Constructing the log deletes the previous run's file before anything is written.
  EXPECT_FALSE(std::filesystem::exists(expectedPath));
  log.Write("Trivalon.Start");
  EXPECT_EQ(ReadFileBytes(expectedPath), "08:00:00.000  Trivalon.Start\r\n");
}

TEST_F(StartLogTest, FallsBackToTheApplicationDataFolder) {
  times = {TestTime(8, 0, 0, 0)};
  TLog log("", roaming, clock);
  log.Write("Trivalon.Start");
  EXPECT_EQ(ReadFileBytes(folder.File("roaming/Kestrova/Trivalon 6148/Startlog.txt")),
            "08:00:00.000  Trivalon.Start\r\n");
}

TEST_F(StartLogTest, LineIsLostWhenTheFileCannotBeOpened) {
  times = {TestTime(8, 0, 0, 0), TestTime(8, 0, 0, 1)};
  TLog log(local, roaming, clock);
  // A folder at the file's path makes the open fail. The lost line still used up 08:00:00.000, so
  // the kept line shows .001.
  std::filesystem::create_directory(expectedPath);  // a folder where the file should be
  log.Write("lost");
  std::filesystem::remove(expectedPath);
  log.Write("kept");
  EXPECT_EQ(ReadFileBytes(expectedPath), "08:00:00.001  kept\r\n");
}

TEST_F(StartLogTest, LinesOfTwoThreadsStayWhole) {
  TLog log(local, roaming, [] { return TestTime(10, 0, 0, 0); });
  constexpr int kLines = 300;
  const std::string longText(200, 'x');
  auto writeLines = [&](char mark) {
    for (int i = 0; i < kLines; ++i) {
      log.Write(std::string(1, mark) + longText);
    }
  };
  std::thread other(writeLines, 'B');
  writeLines('A');
  other.join();

  std::istringstream lines(ReadFileBytes(expectedPath));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // getline splits at LF and leaves the CR. If the two threads' writes interleaved inside a
    // line, that line would fail this match.
    ASSERT_TRUE(line == "10:00:00.000  A" + longText + "\r" ||
                line == "10:00:00.000  B" + longText + "\r")
        << line;
  }
  EXPECT_EQ(count, 2 * kLines);
}

}  // namespace
