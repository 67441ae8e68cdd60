// Runs the real program: the start sequence in the start log, the single
// instance, and the orderly end on SIGTERM.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ini_store.h"
#include "support/temp_folder.h"

namespace {

// Upper bound, in milliseconds, for every wait on the program.
constexpr int kWaitMs = 30000;

// The start log's texts for a clean first start, in order. The forms are created between the mutex
// and the wait, and the splash is confirmed and freed just before the event loop runs.
const std::vector<std::string> kNormalStart = {
    "Trivalon.Start",
    "Trivalon.CreateMutex",
    "Trivalon.Application.Initialize",
    "TSplashForm.Show",
    "TSplashForm.Update",
    "TSplashForm.Check",
    "TMainForm.Create",
    "TAuxForm.Create",
    "TSetupForm.Create",
    "TProtocolForm.Create",
    "TSampleForm.Create",
    "TTeachForm.Create",
    "TExtractForm.Create",
    "TDebugForm.Create",
    "TActionForm.Create",
    "TAddressForm.Create",
    "TParameterForm.Create",
    "TBackupForm.Create",
    "TProgrammForm.Create",
    "TBrowserForm.Create",
    "TPrintForm.Create",
    "TPrinterDialogForm.Create",
    "TExportForm.Create",
    "TDeviceForm.Create",
    "TFileDialogForm.Create",
    "TStatisticForm.Create",
    "TAbortForm.Create",
    "THelptextForm.Create",
    "TFolderSelectForm.Create",
    "TReportForm.Create",
    "TConfirmDlg.Create",
    "TPasswordDlg.Create",
    "TQueryForm.Create",
    "TAboutForm.Create",
    "TFamilyForm.Create",
    "TMemoryForm.Create",
    "Trivalon.Wait",
    "TSplashForm.Confirm",
    "TSplashForm.Free",
    "Application.Run",
};

struct TLogLine {
  // Stays -1 when the line has no readable time.
  int timeMs = -1;  // time of day
  std::string text;
};

// "hh:mm:ss.zzz  Text" lines with CR LF; a malformed line has no time.
std::vector<TLogLine> ParseStartLog(const std::string& bytes) {
  std::vector<TLogLine> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    // Without a final CR LF, the rest of the bytes forms the last line. A closing CR LF adds no
    // empty line, because the loop stops at the end.
    const std::string line = bytes.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? bytes.size() : end + 2;
    TLogLine parsed;
    int h = 0, m = 0, s = 0, ms = 0;
    // A line is timed only if it is longer than 14 characters, has two spaces after the
    // 12-character time, and all four numbers scan. For example, "09:30:05.123  Trivalon.Start"
    // gives ((9*60+30)*60+5)*1000+123 = 34205123 and the text after the spaces.
    if (line.size() > 14 && line.substr(12, 2) == "  " &&
        std::sscanf(line.c_str(), "%2d:%2d:%2d.%3d", &h, &m, &s, &ms) == 4) {
      parsed.timeMs = ((h * 60 + m) * 60 + s) * 1000 + ms;
      parsed.text = line.substr(14);
    } else {
      parsed.text = line;
    }
    lines.push_back(parsed);
  }
  return lines;
}

std::vector<std::string> Texts(const std::vector<TLogLine>& lines) {
  std::vector<std::string> texts;
  for (const TLogLine& line : lines) {
    texts.push_back(line.text);
  }
  return texts;
}

class ProgramStartTest : public ::testing::Test {
 protected:
  // Each run gets its own home and XDG folders inside the temporary folder, so settings and logs
  // start empty and the user's own are never touched.
  ProgramStartTest() {
    namespace fs = std::filesystem;
    for (const char* folder : {"home", "config", "data", "run", "etc"}) {
      fs::create_directories(temp_.Path() / folder);
    }
    // The runtime folder gets owner-only access, as the XDG base directory rules ask of it.
    chmod(temp_.File("run").c_str(), 0700);
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("HOME"), Path("home"));
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
    environment_.insert(QStringLiteral("XDG_DATA_HOME"), Path("data"));
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("run"));
    environment_.insert(QStringLiteral("XDG_CONFIG_DIRS"), Path("etc"));
    // The offscreen platform lets the program show its windows without a display.
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The program writes its start log below the data folder and its user settings below the
    // config folder.
    startLog_ = temp_.File("data/Kestrova/Trivalon 6148/Startlog.txt");
    userIni_ = temp_.File("config/Kestrova/Trivalon 6148/user.ini");
  }

  // Kills whatever is still running, for example after a failed assertion, and waits so that no
  // QProcess is destroyed while its program lives.
  ~ProgramStartTest() override {
    for (QProcess* process : {&first_, &second_}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(kWaitMs);
      }
    }
  }

  QString Path(const char* folder) const { return QString::fromStdString(temp_.File(folder)); }

  // A first instance recreates the start log; removing it first keeps a wait
  // from reading the previous run's lines.
  void Start(QProcess& process, bool keepLog = false) {
    if (!keepLog) {
      std::filesystem::remove(startLog_);
    }
    process.setProcessEnvironment(environment_);
    // The program's error output goes to the test's own, so its messages show in the test log.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(TRIVALON_PROGRAM), {});
    ASSERT_TRUE(process.waitForStarted(kWaitMs));
  }

  // Polls the start log until its last line is Text or the program ends.
  bool WaitForLastLine(const QProcess& process, const std::string& text) {
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms. It returns false early once the program has exited without reaching the
    // line.
    while (timer.elapsed() < kWaitMs) {
      const std::vector<TLogLine> lines = ParseStartLog(ReadFileBytes(startLog_));
      if (!lines.empty() && lines.back().text == text) {
        return true;
      }
      if (process.state() == QProcess::NotRunning) {
        return false;
      }
      QThread::msleep(20);
    }
    return false;
  }

  TTempFolder temp_;
  QProcessEnvironment environment_;
  std::string startLog_;
  std::string userIni_;
  QProcess first_;
  QProcess second_;
};

}  // namespace

TEST_F(ProgramStartTest, StartLogsEveryStepAndASecondInstanceHalts) {
  Start(first_);
  ASSERT_TRUE(WaitForLastLine(first_, "Application.Run"));
  const std::vector<TLogLine> lines = ParseStartLog(ReadFileBytes(startLog_));
  // The log must hold exactly the normal sequence and nothing more, each line with a time.
  EXPECT_EQ(Texts(lines), kNormalStart);
  for (const TLogLine& line : lines) {
    EXPECT_GE(line.timeMs, 0) << "malformed: " << line.text;
  }
  // The splash stays up at least three seconds from its first paint.
  const auto at = [&lines](const std::string& text) {
    for (const TLogLine& line : lines) {
      if (line.text == text) {
        return line.timeMs;
      }
    }
    return -1;
  };
  // The splash time runs from its update to the confirmation. With Update at 23:59:59.000
  // (86399000) and Confirm at 00:00:02.500 (2500), the difference is -86396500, and adding a day
  // gives 3500.
  int shown = at("TSplashForm.Confirm") - at("TSplashForm.Update");
  if (shown < 0) {
    shown += 24 * 3600 * 1000;  // across midnight
  }
  EXPECT_GE(shown, 3000);

  const std::string settingsBefore = ReadFileBytes(userIni_);
  // An empty settings file would let the later comparison pass without meaning anything, so the
  // first instance must have written one.
  ASSERT_FALSE(settingsBefore.empty());
  // keepLog keeps the first instance's lines so that the second's can be checked after them.
  Start(second_, true);
  ASSERT_TRUE(second_.waitForFinished(kWaitMs));
  EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second_.exitCode(), 0);
  // Its lines follow the running instance's, which stay.
  std::vector<std::string> expected = kNormalStart;
  // The second instance stops right after its mutex step and exits with code 0.
  expected.insert(expected.end(), {"Trivalon.Start", "Trivalon.CreateMutex", "Trivalon.Halt"});
  EXPECT_EQ(Texts(ParseStartLog(ReadFileBytes(startLog_))), expected);
  // The second copy leaves the running one's settings alone.
  EXPECT_EQ(ReadFileBytes(userIni_), settingsBefore);
  EXPECT_EQ(first_.state(), QProcess::Running);

  // terminate sends SIGTERM, and the program must still end normally with code 0.
  first_.terminate();
  ASSERT_TRUE(first_.waitForFinished(kWaitMs));
  EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first_.exitCode(), 0);
  // An orderly end writes the run mode back.
  TIniStore ini;
  ASSERT_TRUE(ini.LoadFromFile(userIni_));
  // The default of -1 tells a missing key apart from a written 0.
  EXPECT_EQ(ini.ReadInteger("General", "RunMode", -1), 0);
  EXPECT_EQ(ini.ReadInteger("General", "SampleMode", -1), 0);
}

TEST_F(ProgramStartTest, ProgramStartsAgainAfterAnOrderlyEnd) {
  // Each run must reach Application.Run again after an orderly end rather than halting as a second
  // instance does.
  for (int run = 0; run < 2; ++run) {
    Start(first_);
    ASSERT_TRUE(WaitForLastLine(first_, "Application.Run")) << "run " << run;
    first_.terminate();
    ASSERT_TRUE(first_.waitForFinished(kWaitMs));
    EXPECT_EQ(first_.exitCode(), 0);
  }
}

TEST_F(ProgramStartTest, AnEndRequestClosesAnOpenBoxAndEndsInOrder) {
  // A device list that cannot be written: the first show warns in a modal box
  // that nobody answers.
  const std::string list = temp_.File("config/Kestrova/Trivalon 6148/devices.inf");
  std::filesystem::create_directories(std::filesystem::path(list).parent_path());
  ASSERT_TRUE(WriteFileBytes(list, "[58203]\r\nAddress=1\r\n\r\n"));
  // The list is read-only, so writing it fails and the program warns in a modal box.
  chmod(list.c_str(), 0444);
  Start(first_);
  ASSERT_TRUE(WaitForLastLine(first_, "Application.Run"));
  // Half a second for the box to appear; the end request then has to get past it.
  QThread::msleep(500);  // the box is up by now
  first_.terminate();
  ASSERT_TRUE(first_.waitForFinished(kWaitMs));
  EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first_.exitCode(), 0);
  TIniStore ini;
  ASSERT_TRUE(ini.LoadFromFile(userIni_));
  EXPECT_EQ(ini.ReadInteger("General", "RunMode", -1), 0);
  // The read-only list keeps its original bytes.
  EXPECT_EQ(ReadFileBytes(list), "[58203]\r\nAddress=1\r\n\r\n");
}
