/*
 * Tests TSysLog, which formats a line with priority, time, host and an eight-character program
 * tag. It sends the line as a UDP datagram, appends it to a file, or both, and each destination is
 * filtered by its own level mask. TUdpReceiver listens on a loopback port that the fixture hands
 * to TSysLog. The clock returns one fixed time, so the timestamp is the same in every expected
 * line.
 */
#include "platform/sys_log.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>

#include "support/system_times.h"
#include "support/temp_folder.h"

namespace {

TSystemTime FixedTime() {
  return TestTime(9, 7, 3, 456, 5);
}

// A syslog host on 127.0.0.1 with a port of its own.
class TUdpReceiver {
 public:
  TUdpReceiver() {
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port lets the kernel choose a free one, which getsockname then reads back.
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Bounds a failing test; a passing one never waits this long.
    timeval limit{5, 0};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~TUdpReceiver() { close(socket_); }

  uint16_t Port() const { return port_; }

  // The next datagram and the port it came from; empty when none arrives.
  std::string Receive(uint16_t* senderPort = nullptr) {
    char buffer[2048];
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    const ssize_t got =
        recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &size);
    // A timeout from SO_RCVTIMEO lands here, so a missing datagram gives an empty string instead
    // of a hang.
    if (got < 0) {
      return {};
    }
    if (senderPort != nullptr) {
      *senderPort = ntohs(sender.sin_port);
    }
    return std::string(buffer, static_cast<std::size_t>(got));
  }

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};

class SysLogTest : public ::testing::Test {
 protected:
  TTempFolder folder;
  TUdpReceiver host;
  TSysLog log{"Trivalon", "pc42", [] { return FixedTime(); }, host.Port()};
  std::string file = folder.File("trace.log");
};

// Level n sets the low n+1 bits; for example, 3 gives 0b1111, which is 15. Levels outside 0 to 7
// give 0.
TEST(SysLogLevels, LevelGivesTheMaskOfItselfAndAllMoreUrgentLevels) {
  const struct {
    int level;
    uint8_t mask;
  } cases[] = {{-1, 0}, {0, 1},  {1, 3},   {2, 7},   {3, 15},
               {4, 31}, {5, 63}, {6, 127}, {7, 255}, {8, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(LevelMask(c.level), c.mask) << "level " << c.level;
  }
}

// Bytes up to 0x7F pass through unchanged, except control characters below 0x20, which become
// caret notation (tab, 9, becomes ^I). Some high bytes become letter pairs, and the rest become #
// and their decimal value (0x80 becomes #128).
TEST(SysLogTransliteration, KeepsTheDatagramInSevenBitText) {
  const struct {
    const char* text;
    const char* sent;
  } cases[] = {
      {"plain ASCII ~^#", "plain ASCII ~^#"},
      {"\xC4pfel \xD6l \xDC"
       "bel",
       "AEpfel OEl UEbel"},
      {"\xE4 \xF6 \xFC \xDF", "ae oe ue ss"},
      {"a\tb", "a^Ib"},
      {"\x01\x1F\r\n", "^A^_^M^J"},
      {"\x7F", "\x7F"},
      {"\x80 \xE9 \xFF", "#128 #233 #255"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSysLog::Transliterate(c.text), c.sent) << c.text;
  }
}

// Priority is 8 plus the level in three digits, so level 6 gives <014>. The program name is padded
// or cut to eight characters.
TEST(SysLogMessage, CarriesPriorityTimeHostAndAnEightCharacterTag) {
  const struct {
    const char* program;
    int level;
    const char* message;
  } cases[] = {
      {"Trivalon", 6, "<014>Mar 05 09:07:03 pc42 Trivalon Text"},
      {"Trivalon", 0, "<008>Mar 05 09:07:03 pc42 Trivalon Text"},
      {"Triv", 7, "<015>Mar 05 09:07:03 pc42 Triv     Text"},
      {"Trivalon6148", 1, "<009>Mar 05 09:07:03 pc42 Trivalon Text"},
  };
  for (const auto& c : cases) {
    TSysLog log(c.program, "pc42");
    EXPECT_EQ(log.Message(c.level, "Text", FixedTime()), c.message);
  }
}

// Each pass starts with the file removed and writes every level from -1 to 8, so the file holds
// exactly the levels in the mask. Level 3 gives four lines, and level 8 gives none.
TEST_F(SysLogTest, FileTakesTheLevelsOfItsMaskUntransliterated) {
  const struct {
    int level;
    std::string expected;
  } cases[] = {
      {0,
       "<008>Mar 05 09:07:03 pc42 Trivalon Gr\xF6\xDF"
       "e 0\r\n"},
      {3,
       "<008>Mar 05 09:07:03 pc42 Trivalon Gr\xF6\xDF"
       "e 0\r\n"
       "<009>Mar 05 09:07:03 pc42 Trivalon Gr\xF6\xDF"
       "e 1\r\n"
       "<010>Mar 05 09:07:03 pc42 Trivalon Gr\xF6\xDF"
       "e 2\r\n"
       "<011>Mar 05 09:07:03 pc42 Trivalon Gr\xF6\xDF"
       "e 3\r\n"},
      {8, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(file);
    log.SetLogFile(file);
    log.SetFileLevel(c.level);
    for (int level = -1; level <= 8; ++level) {
      log.Write(level,
                "Gr\xF6\xDF"
                "e " +
                    std::to_string(level));
    }
    log.Write(0, "");  // an empty text produces nothing
    EXPECT_EQ(ReadFileBytes(file), c.expected) << "level " << c.level;
  }

  // An empty file name turns file output off, even with a full mask.
  std::filesystem::remove(file);
  log.SetFileLevel(7);
  log.SetLogFile("");
  log.Write(0, "nowhere");
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SysLogTest, AllLevelsGoToTheFileWithLevelSeven) {
  log.SetLogFile(file);
  log.SetFileLevel(7);
  for (int level = 0; level <= 8; ++level) {
    log.Write(level, "x");
  }
  std::string expected;
  for (const char* priority : {"008", "009", "010", "011", "012", "013", "014", "015"}) {
    expected += std::string("<") + priority + ">Mar 05 09:07:03 pc42 Trivalon x\r\n";
  }
  EXPECT_EQ(ReadFileBytes(file), expected);
}

TEST_F(SysLogTest, DatagramIsTransliteratedWhileTheFileKeepsTheText) {
  log.SetHost("LocalHost");
  EXPECT_EQ(log.Host(), "127.0.0.1");
  log.SetHostLevel(7);
  log.SetLogFile(file);
  log.SetFileLevel(7);

  log.Write(5,
            "Temperatur\t\xC4nderung \xB0"
            "C gro\xDF");

  // Only the datagram is transliterated. The file gets the original bytes plus CRLF, while the
  // datagram carries no line end.
  EXPECT_EQ(host.Receive(), "<013>Mar 05 09:07:03 pc42 Trivalon Temperatur^IAEnderung #176C gross");
  EXPECT_EQ(ReadFileBytes(file),
            "<013>Mar 05 09:07:03 pc42 Trivalon Temperatur\t\xC4nderung \xB0"
            "C gro\xDF\r\n");
}

// Loopback keeps the order of datagrams, so the first one received shows
// that nothing was sent before it.
TEST_F(SysLogTest, HostMaskFiltersTheDatagrams) {
  log.SetHost("127.0.0.1");
  // The mask for level 1 covers levels 0 and 1, so the level-2 write is dropped. After
  // SetHostLevel(0), only level 0 passes.
  log.SetHostLevel(1);
  log.Write(2, "critical, not sent");
  log.Write(1, "alert, sent");
  log.SetHostLevel(0);
  log.Write(1, "alert, not sent");
  log.Write(0, "emergency, sent");
  EXPECT_EQ(host.Receive(), "<009>Mar 05 09:07:03 pc42 Trivalon alert, sent");
  EXPECT_EQ(host.Receive(), "<008>Mar 05 09:07:03 pc42 Trivalon emergency, sent");
}

TEST_F(SysLogTest, SameAddressKeepsTheSocket) {
  log.SetHostLevel(7);
  log.SetHost("127.0.0.1");
  log.Write(6, "first");
  uint16_t firstPort = 0;
  // The prefix before the text is 35 characters: the 5-character priority, 16 for date and time, 5
  // for the host and 9 for the tag.
  EXPECT_EQ(host.Receive(&firstPort).substr(35), "first");

  log.SetHost("localhost");  // resolves to the same address
  log.Write(6, "second");
  uint16_t secondPort = 0;
  EXPECT_EQ(host.Receive(&secondPort).substr(35), "second");
  // The same sender port shows that the address was unchanged and the socket was kept.
  EXPECT_EQ(secondPort, firstPort);
}

TEST_F(SysLogTest, EmptyOrUnresolvableHostStopsSending) {
  log.SetHostLevel(7);
  const char* stoppers[] = {"", "bad host name"};
  for (const char* stopper : stoppers) {
    log.SetHost("127.0.0.1");
    // An empty name or one that cannot resolve clears the host, so the next write sends nothing.
    // Receiving "sent" first proves that "not sent" never arrived.
    log.SetHost(stopper);
    EXPECT_EQ(log.Host(), "") << stopper;
    log.Write(6, "not sent");
    log.SetHost("127.0.0.1");
    log.Write(6, "sent");
    EXPECT_EQ(host.Receive().substr(35), "sent") << stopper;
  }
}

TEST_F(SysLogTest, AcceptsOnlyLevelsThatGoSomewhere) {
  EXPECT_FALSE(log.Accepts(0));  // no file, no host
  log.SetFileLevel(3);
  // Accepts needs both a mask bit and a destination, so a file mask without a file is not enough.
  EXPECT_FALSE(log.Accepts(0));  // mask without a file
  log.SetLogFile(file);
  EXPECT_TRUE(log.Accepts(3));
  EXPECT_FALSE(log.Accepts(4));
  log.SetHost("127.0.0.1");
  log.SetHostLevel(5);
  EXPECT_TRUE(log.Accepts(5));
  EXPECT_FALSE(log.Accepts(6));
  EXPECT_FALSE(log.Accepts(8));
}

TEST_F(SysLogTest, ServesLogMessageAndLogTraceWhenInstalled) {
  log.SetLogFile(file);
  log.SetFileLevel(6);
  {
    // While the target is installed, LogMessage and LogTrace write through this log. LogTrace uses
    // level 6 and joins its extra arguments after a colon with commas. Level 7 is cut by the file
    // level of 6, and nothing is written once the scope ends.
    TScopedLogTarget installed(&log);
    LogMessage(4, "Link: open failed");
    LogTrace("TSetupForm.LoadInit");
    LogTrace("TUserIni.WriteString", "GENERAL", "Language", 1);
    LogMessage(7, "debug, filtered");
  }
  LogMessage(4, "after removal");
  EXPECT_EQ(ReadFileBytes(file),
            "<012>Mar 05 09:07:03 pc42 Trivalon Link: open failed\r\n"
            "<014>Mar 05 09:07:03 pc42 Trivalon TSetupForm.LoadInit\r\n"
            "<014>Mar 05 09:07:03 pc42 Trivalon TUserIni.WriteString: GENERAL, Language, 1\r\n");
}

TEST_F(SysLogTest, MessagesOfTwoThreadsStayWhole) {
  log.SetLogFile(file);
  log.SetFileLevel(7);
  constexpr int kLines = 300;
  const std::string text(300, 'y');
  auto writeLines = [&](int level) {
    for (int i = 0; i < kLines; ++i) {
      log.Write(level, text);
    }
  };
  std::thread other(writeLines, 5);
  writeLines(6);
  other.join();

  std::istringstream lines(ReadFileBytes(file));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // substr(5) skips the <013> or <014> priority, which differs by thread. Each line must be
    // whole, or the match fails.
    ASSERT_EQ(line.substr(5), "Mar 05 09:07:03 pc42 Trivalon " + text + "\r");
  }
  EXPECT_EQ(count, 2 * kLines);
}

}  // namespace
