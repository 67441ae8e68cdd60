/*
 * Tests how TPlugin classifies files in a plug-in folder and how it runs them. Files are sorted
 * into script, executable, library or none, with capabilities and version, and anything outside
 * the folder is refused. Scripts and executables are started as separate processes under a
 * TPluginRunner, which Supervise reaps and, by a fake clock, ends with SIGTERM and then SIGKILL.
 * Libraries are loaded on first use with paths converted to ANSI, and their damage to a protocol
 * is undone. Each test gets fresh plugin, data and outside folders in a temporary folder and a log
 * recorder. Real processes are awaited by polling, while timeouts move only with the fake clock.
 */
#include "measurement/plugin.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/ticks.h"
#include "common/ansi.h"
#include "common/ini_store.h"
#include "measurement/plugin_runner.h"
#include "platform/crash_report.h"
#include "platform/log_message.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The folder of the built fixture plug-ins, given at build time.
const std::string kFixtures = TRIVALON_PLUGIN_FIXTURES;

// A protocol as the writer leaves it before the checksum, with a comment
// line a plug-in must keep too.
const std::string kProtocol =
    "[BASIC]\r\nResult=0\r\nProgram=3\r\nDevice=41877\r\n\r\n"
    "[NUMERIC]\r\n; kept as it is\r\nPeak=12.5\r\n\r\n";

// Real processes take real time to start and end. Bounded, and only ever
// waiting for something to happen, never for a time-out to pass.
bool WaitUntil(const std::function<bool()>& done) {
  // A ten-second bound on how long any of these processes may take to show the awaited state.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A zombie no longer runs; whoever reaps it is not our business here.
bool ProcessRuns(pid_t pid) {
  // The state letter follows ") " in /proc/<pid>/stat. rfind finds the last ")", since the command
  // name itself may contain one. For "1234 (sh) S ..." close is 8 and the state is at index 10. A
  // file that cannot be read yields no ")" and counts as not running.
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool ProcessEnded(pid_t pid) {
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  // A process whose stat file has no ")" counts as gone, as does a zombie.
  return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

pid_t PidFromFile(const std::string& file) {
  // atoi yields 0 for text that is not a number, so callers wait until the value is above 0.
  return static_cast<pid_t>(std::atoi(ReadFileBytes(file).c_str()));
}

bool HasText(const std::vector<std::string>& texts, const std::string& wanted) {
  return std::any_of(texts.begin(), texts.end(), [&wanted](const std::string& text) {
    return text.find(wanted) != std::string::npos;
  });
}

void WriteScript(const fs::path& file, const std::string& body) {
  // An ASSERT in this helper returns only from the helper, and the calling test goes on with the
  // failure recorded.
  ASSERT_TRUE(WriteFileBytes(file, "#!/bin/sh\n" + body + "\n"));
}

void CopyFile(const fs::path& from, const fs::path& to, fs::perms perms) {
  // Overwriting lets the same name be installed again, and setting the permissions afterwards
  // makes the execute bit the test's choice rather than the source's.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, perms);
}

// kExecutable is mode 0755 and kData is 0644.
constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
constexpr fs::perms kData =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

class PluginTest : public ::testing::Test {
 protected:
  // outside_ is a sibling of the plug-in folder, so "../outside/..." paths and symbolic links can
  // point just out of it.
  PluginTest()
      : plugins_(temp_.Path() / "plugin"),
        data_(temp_.Path() / "data"),
        outside_(temp_.Path() / "outside") {
    fs::create_directories(plugins_);
    fs::create_directories(data_);
    fs::create_directories(outside_);
  }

  // The trailing slash matches the folder form TPlugin reports in Folder().
  std::string PluginFolder() const { return plugins_.string() + "/"; }

  // Writes kProtocol afresh each time and creates subfolders, so names such as
  // "Prüfung/41877_0001.txt" work.
  std::string Protocol(const std::string& name = "41877_0001.txt") const {
    const fs::path file = data_ / name;
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(WriteFileBytes(file, kProtocol));
    return file.string();
  }

  // Copies a built fixture into the plug-in folder: a file of its own per
  // test, so that each test loads a library of its own.
  std::string Install(const std::string& fixture, const std::string& name,
                      fs::perms perms = kData) const {
    // A name with "../" installs outside the plug-in folder, for example "../outside/o.so" lands
    // in outside_.
    CopyFile(fixture, plugins_ / name, perms);
    return (plugins_ / name).string();
  }

  TTempFolder temp_;
  fs::path plugins_;
  fs::path data_;
  fs::path outside_;
  TLogRecorder log_;
  // Declared after log_, so the scope is set up after the recorder and torn down before it.
  TScopedLogTarget logScope_{&log_};
};

// ---------------------------------------------------------------------------
// What a file is

TEST_F(PluginTest, KindAndCapabilitiesFollowTheFile) {
  const std::string library = kFixtures + "/record.so";
  const std::string executable = kFixtures + "/exe_fixture";
  WriteScript(plugins_ / "a.sh", "exit 0");
  WriteScript(plugins_ / "b.BAT", "exit 0");
  WriteScript(plugins_ / "c.cmd", "exit 0");
  ASSERT_TRUE(WriteFileBytes(plugins_ / "d.dcp", "anything"));
  Install(library, "lib.so");
  Install(library, "LIB.DLL");
  Install("/bin/true", "foreign.so");
  Install(executable, "tool", kExecutable);
  Install(executable, "tool.exe", kExecutable);
  Install(executable, "noexec", kData);
  Install(executable, "noexec.exe", kData);
  Install("/bin/true", "true", kExecutable);
  WriteScript(plugins_ / "script", "exit 0");
  fs::permissions(plugins_ / "script", kExecutable);
  ASSERT_TRUE(WriteFileBytes(plugins_ / "notes.txt", "text"));
  fs::create_directories(plugins_ / "sub");
  WriteScript(plugins_ / "sub" / "deep.sh", "exit 0");
  fs::create_directories(plugins_ / "folder.sh");
  WriteScript(outside_ / "o.sh", "exit 0");
  // Lands in outside_, so reaching it through the plug-in folder needs "..".
  Install(library, "../outside/o.so");
  // Links out of the folder and one link within it, to show the target's place decides, not the
  // link's.
  fs::create_symlink(outside_ / "o.sh", plugins_ / "out.sh");
  fs::create_symlink(outside_ / "o.so", plugins_ / "out.so");
  fs::create_symlink(plugins_ / "a.sh", plugins_ / "in.sh");

  const struct {
    std::string file;  // relative to the plug-in folder
    TPluginKind kind;
    uint16_t capabilities;
    std::string version;
    std::string relativeFolder;
  } cases[] = {
      {"a.sh", TPluginKind::Script, 9, "", ""},
      {"b.BAT", TPluginKind::Script, 9, "", ""},
      {"c.cmd", TPluginKind::Script, 9, "", ""},
      {"d.dcp", TPluginKind::Library, 1, "", ""},
      {"lib.so", TPluginKind::Library, 7, "2.5.0.9", ""},
      {"LIB.DLL", TPluginKind::Library, 7, "2.5.0.9", ""},
      {"foreign.so", TPluginKind::None, 0, "", ""},  // ELF without the section
      {"tool", TPluginKind::Executable, 3, "3.1.4.1", ""},
      {"tool.exe", TPluginKind::Executable, 3, "3.1.4.1", ""},
      {"noexec", TPluginKind::None, 0, "", ""},  // section, no execute bit
      {"noexec.exe", TPluginKind::None, 0, "", ""},
      {"true", TPluginKind::None, 0, "", ""},    // executable without the section
      {"script", TPluginKind::None, 0, "", ""},  // executable text, no extension
      {"notes.txt", TPluginKind::None, 0, "", ""},
      {"sub/deep.sh", TPluginKind::Script, 9, "", "sub/"},
      {"folder.sh", TPluginKind::None, 0, "", ""},
      {"missing.sh", TPluginKind::None, 0, "", ""},
      {"../outside/o.sh", TPluginKind::None, 0, "", ""},
      {"../outside/o.so", TPluginKind::None, 0, "", ""},
      {"out.sh", TPluginKind::None, 0, "", ""},  // link leading out of the folder
      {"out.so", TPluginKind::None, 0, "", ""},
      {"in.sh", TPluginKind::Script, 9, "", ""},  // link within it
  };
  // The log is cleared per case so the checks below see only this constructor's messages.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    log_.Clear();
    const std::string path = PluginFolder() + c.file;
    TPlugin plugin(path, PluginFolder());
    EXPECT_EQ(plugin.Kind(), c.kind);
    EXPECT_EQ(plugin.Capabilities(), c.capabilities);
    // A file is usable exactly when it has any capability.
    EXPECT_EQ(plugin.Usable(), c.capabilities != 0);
    EXPECT_EQ(plugin.PluginVersion(), c.version);
    EXPECT_EQ(plugin.Name(), fs::path(c.file).filename().string());
    // Folder is the parent of the path as given, not of a link's target. "sub/deep.sh" gives
    // ".../plugin/sub/" and RelativeFolder "sub/".
    if (c.kind != TPluginKind::None) {
      EXPECT_EQ(plugin.RelativeFolder(), c.relativeFolder);
      EXPECT_EQ(plugin.Folder(), (plugins_ / c.file).parent_path().string() + "/");
    }
    const std::vector<std::string> infos = log_.Texts(kLevelInfo);
    EXPECT_TRUE(HasText(infos, "TPlugin.Create: " + path));
    EXPECT_TRUE(HasText(infos, PluginStatusText(c.kind)));
  }
  EXPECT_EQ(PluginStatusText(TPluginKind::None), "Plugin status: NOT loaded (not found)");
  EXPECT_EQ(PluginStatusText(TPluginKind::Script), "Plugin status: Loaded (script file)");
  EXPECT_EQ(PluginStatusText(TPluginKind::Executable), "Plugin status: Loaded (executable)");
  EXPECT_EQ(PluginStatusText(TPluginKind::Library), "Plugin status: Loaded (library)");
}

// Each candidate points outside the plug-in folder, so neither entry point may start or load it.
TEST_F(PluginTest, WhatIsNoPluginIsNeverRun) {
  // Each would leave a mark if it ran.
  WriteScript(outside_ / "o.sh", "touch \"$0.ran\"");
  fs::create_symlink(outside_ / "o.sh", plugins_ / "out.sh");
  Install(kFixtures + "/record.so", "../outside/o.so");
  fs::create_symlink(outside_ / "o.so", plugins_ / "out.so");
  const std::string protocol = Protocol();
  TFakeTickClock clock;
  TPluginRunner runner(60, clock);
  // The four names cover the direct "../" paths and the links that lead out, for both a script and
  // a library.
  for (const std::string name : {"out.sh", "../outside/o.sh", "out.so", "../outside/o.so"}) {
    SCOPED_TRACE(name);
    TPlugin plugin(PluginFolder() + name, PluginFolder(), &runner);
    EXPECT_FALSE(plugin.CallExecute(protocol, ""));
    EXPECT_FALSE(plugin.CallSetup());
  }
  // No process was handed to the runner.
  EXPECT_EQ(runner.Running(), 0);
  EXPECT_FALSE(fs::exists(outside_ / "o.sh.ran"));
  // Never loaded: a loaded copy would still be there.
  EXPECT_EQ(dlopen((outside_ / "o.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  // The protocol is byte for byte unchanged.
  EXPECT_EQ(ReadFileBytes(protocol), kProtocol);
}

// ---------------------------------------------------------------------------
// Scripts and executables

// Both write "$0" and their arguments, one a line, to "<protocol>.args",
// or for "/s" to "<program>.setup".
const char* const kArgsScript =
    "if [ \"$1\" = /s ]; then out=\"$0.setup\"; else out=\"$1.args\"; fi\n"
    "printf '%s\\n' \"$0\" \"$@\" > \"$out\"";

// Runs both a script and an executable, in both setup and execute mode, against a protocol whose
// name holds command substitutions, blanks and quotes.
TEST_F(PluginTest, StartedProgramsGetTheProtocolAsOneArgument) {
  WriteScript(plugins_ / "args.sh", kArgsScript);
  Install(kFixtures + "/exe_fixture", "tool", kExecutable);
  // A component text a shell would run, and blanks and quotes besides.
  const std::string protocol = Protocol("$(touch pwned) y/41877 'a' \"b\" `touch pwned2`.txt");
  // The working directory is saved to check afterwards that no substitution created a file there.
  const fs::path cwd = fs::current_path();

  // Each program runs once for setup and once for execute.
  const struct {
    std::string plugin;
    bool setup;
  } cases[] = {{"args.sh", false}, {"args.sh", true}, {"tool", false}, {"tool", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plugin + (c.setup ? " setup" : " execute"));
    TFakeTickClock clock;
    TPluginRunner runner(60, clock);
    const std::string program = (plugins_ / c.plugin).string();
    TPlugin plugin(program, PluginFolder(), &runner);
    // What runs is the file itself, whatever links lead to it.
    const std::string real = fs::canonical(program).string();
    // Setup output lands next to the program's real path, execute output next to the protocol.
    const std::string out = c.setup ? real + ".setup" : protocol + ".args";
    // A leftover from an earlier case would make the comparison pass without a run.
    fs::remove(out);
    EXPECT_TRUE(c.setup ? plugin.CallSetup() : plugin.CallExecute(protocol, "/some/folder"));
    // Supervise reaps finished processes, so polling it until none is left means the program has
    // exited.
    ASSERT_TRUE(WaitUntil([&runner] {
      runner.Supervise();
      return runner.Running() == 0;
    }));
    // Exactly two lines are expected: the canonical program path as argv[0] and one argument. A
    // protocol name with blanks on a single line shows it was passed without word splitting.
    EXPECT_EQ(ReadFileBytes(out), real + "\n" + (c.setup ? "/s" : protocol) + "\n");
  }
  // No substitution in the name was run by a shell, neither in the working directory nor in the
  // data folder.
  EXPECT_FALSE(fs::exists(cwd / "pwned"));
  EXPECT_FALSE(fs::exists(cwd / "pwned2"));
  EXPECT_FALSE(fs::exists(data_ / "pwned"));
}

// Checks that a started program inherits no descriptor of ours, gets /dev/null as input and leads
// its own process group.
TEST_F(PluginTest, ProgramsDoNotInheritOurDescriptors) {
  // A descriptor of ours without O_CLOEXEC, as a port opened carelessly;
  // high, so that the shell's own descriptors never take its number.
  const int opened = ::open((temp_.Path() / "ours").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(opened, 0);
  // F_DUPFD returns the lowest free descriptor at or above 150, so the script's listing cannot
  // reuse that number.
  const int fd = ::fcntl(opened, F_DUPFD, 150);
  ::close(opened);
  ASSERT_GE(fd, 150);
  // The script records its own open descriptors, its standard input and its stat line next to the
  // protocol.
  WriteScript(plugins_ / "fds.sh",
              "ls /proc/$$/fd > \"$1.fds\"\n"
              "readlink /proc/$$/fd/0 > \"$1.stdin\"\n"
              "cat /proc/$$/stat > \"$1.stat\"");
  const std::string protocol = Protocol();
  TFakeTickClock clock;
  TPluginRunner runner(60, clock);
  TPlugin plugin((plugins_ / "fds.sh").string(), PluginFolder(), &runner);
  ASSERT_TRUE(plugin.CallExecute(protocol, ""));
  ASSERT_TRUE(WaitUntil([&runner] {
    runner.Supervise();
    return runner.Running() == 0;
  }));
  ::close(fd);
  const std::string fds = ReadFileBytes(protocol + ".fds");
  // A listing that contains descriptor 0 shows the script read its table at all.
  ASSERT_NE(fds.find("0\n"), std::string::npos) << fds;
  // The descriptor without O_CLOEXEC must still be missing from the child.
  EXPECT_EQ(fds.find(std::to_string(fd) + "\n"), std::string::npos) << fds;
  EXPECT_EQ(ReadFileBytes(protocol + ".stdin"), "/dev/null\n");
  // pid (comm) state ppid pgrp ...: the leader of a group of its own.
  const std::string stat = ReadFileBytes(protocol + ".stat");
  const std::size_t close = stat.rfind(')');
  ASSERT_NE(close, std::string::npos) << stat;
  // atoi reads the leading pid and stops at the blank.
  int pid = std::atoi(stat.c_str());
  char state = 0;
  int ppid = 0;
  int pgrp = 0;
  // After the closing parenthesis come the state, the parent pid and the process group.
  ASSERT_EQ(std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp), 3) << stat;
  // A process group equal to the pid makes the script the leader of a group of its own, and a
  // group different from ours keeps signals to it away from the test.
  EXPECT_EQ(pgrp, pid);
  EXPECT_NE(pgrp, static_cast<int>(getpgrp()));
}

// A script that hangs in a child of its own; either it and its child end
// on SIGTERM, or they ignore it and need SIGKILL.
TEST_F(PluginTest, HangingScriptIsEndedAfterTheTimeout) {
  // The stubborn case traps TERM, so only the later SIGKILL ends it.
  const struct {
    std::string name;
    std::string body;
    bool ignoresTerm;
  } cases[] = {
      {"hang.sh", "", false},
      {"stubborn.sh", "trap '' TERM", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    // The script starts a background sleep, writes the child's pid, then its own pid, and waits.
    // The pid file appears last, so once it is read the child's pid is already there.
    WriteScript(plugins_ / c.name, c.body +
                                       "\nsleep 1000 & echo $! > \"$1.child\"\n"
                                       "echo $$ > \"$1.pid\"\nwait");
    const std::string protocol = Protocol(c.name + ".txt");
    TFakeTickClock clock;
    // A runner timeout of 5, which the checks at 4999 and 5001 ms of the fake clock show to be
    // 5000 ms.
    TPluginRunner runner(5, clock);
    TPlugin plugin((plugins_ / c.name).string(), PluginFolder(), &runner);
    ASSERT_TRUE(plugin.CallExecute(protocol, ""));
    ASSERT_TRUE(WaitUntil([&] { return PidFromFile(protocol + ".pid") > 0; }));
    const pid_t leader = PidFromFile(protocol + ".pid");
    const pid_t child = PidFromFile(protocol + ".child");
    ASSERT_GT(child, 0);

    // One millisecond short of the timeout, nothing is signalled yet.
    clock.Advance(4999);
    runner.Supervise();
    EXPECT_TRUE(ProcessRuns(leader));
    EXPECT_TRUE(ProcessRuns(child));
    EXPECT_FALSE(HasText(log_.Texts(kLevelWarning), "SIGTERM"));

    // At 5001 ms the timeout has passed and Supervise sends SIGTERM.
    clock.Advance(2);
    runner.Supervise();
    EXPECT_TRUE(HasText(log_.Texts(kLevelWarning), "SIGTERM"));
    if (c.ignoresTerm) {
      EXPECT_TRUE(ProcessRuns(leader));
    } else {
      // The signal reaches the sleeping child too, since both share the script's process group.
      EXPECT_TRUE(WaitUntil([&] { return ProcessEnded(leader) && ProcessEnded(child); }));
    }
    // The run stays counted even after its processes ended, until the kill grace has passed.
    EXPECT_EQ(runner.Running(), 1) << "reaped only after the grace";

    // After the grace Supervise reaps the run, using SIGKILL first for a group that is still
    // alive.
    clock.Advance(TPluginRunner::kKillGraceMs);
    EXPECT_TRUE(WaitUntil([&runner] {
      runner.Supervise();
      return runner.Running() == 0;
    }));
    EXPECT_TRUE(WaitUntil([&] { return ProcessEnded(leader) && ProcessEnded(child); }));
    // SIGKILL is logged only when SIGTERM was ignored.
    EXPECT_EQ(HasText(log_.Texts(kLevelWarning), "SIGKILL"), c.ignoresTerm);
  }
}

// Runs of one plug-in beyond kMaxRunsPerPlugin are refused with a notice, and the count only ever
// covers live runs.
TEST_F(PluginTest, FifthRunOfOnePluginIsSkippedWithANotice) {
  WriteScript(plugins_ / "hang.sh", "exec sleep 1000");
  WriteScript(plugins_ / "other.sh", "exec sleep 1000");
  const std::string protocol = Protocol();
  TFakeTickClock clock;
  // Held in a unique_ptr so the runner can be destroyed in the middle of the test.
  auto runner = std::make_unique<TPluginRunner>(60, clock);
  TPlugin hang((plugins_ / "hang.sh").string(), PluginFolder(), runner.get());
  TPlugin other((plugins_ / "other.sh").string(), PluginFolder(), runner.get());

  // Each run sleeps for a long time, so all of them stay alive.
  for (int i = 0; i < TPluginRunner::kMaxRunsPerPlugin; ++i) {
    EXPECT_TRUE(hang.CallExecute(protocol, ""));
    EXPECT_TRUE(hang.TakeNotice().isEmpty());
  }
  // One run over the limit is refused, and the notice names the plug-in in quotes and says it was
  // skipped (übersprungen).
  EXPECT_FALSE(hang.CallExecute(protocol, ""));
  const QString notice = hang.TakeNotice();
  EXPECT_TRUE(notice.contains(QStringLiteral("\"hang.sh\""))) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QStringLiteral("übersprungen"))) << notice.toStdString();
  EXPECT_TRUE(hang.TakeNotice().isEmpty()) << "taking it clears it";
  // Still only the runs that were started, four as the loop shows.
  EXPECT_EQ(runner->Running(), 4);

  // The limit is per plug-in.
  EXPECT_TRUE(other.CallExecute(protocol, ""));
  EXPECT_TRUE(other.TakeNotice().isEmpty());

  // One that ended makes room again.
  std::vector<pid_t> pids = runner->Pids();
  // Four runs of hang.sh and one of other.sh.
  ASSERT_EQ(pids.size(), 5u);
  ::kill(pids.front(), SIGKILL);
  // Once one hang.sh run is gone, its next call is accepted again.
  ASSERT_TRUE(WaitUntil([&] { return ProcessEnded(pids.front()); }));
  EXPECT_TRUE(hang.CallExecute(protocol, ""));

  // Ending measurement operation ends every run.
  pids = runner->Pids();
  // The replacement brings the count back to five.
  EXPECT_EQ(pids.size(), 5u);
  // Destroying the runner ends every process it started.
  runner.reset();
  for (const pid_t pid : pids) {
    EXPECT_TRUE(ProcessEnded(pid)) << pid;
  }
}

// A protocol that does not exist, or is a folder, starts nothing, and neither does a plug-in built
// without a runner.
TEST_F(PluginTest, MissingProtocolOrRunnerStartsNothing) {
  WriteScript(plugins_ / "args.sh", kArgsScript);
  TFakeTickClock clock;
  TPluginRunner runner(60, clock);
  TPlugin plugin((plugins_ / "args.sh").string(), PluginFolder(), &runner);
  EXPECT_FALSE(plugin.CallExecute((data_ / "missing.txt").string(), ""));
  EXPECT_FALSE(plugin.CallExecute(data_.string(), "")) << "a folder is no protocol";
  EXPECT_EQ(runner.Running(), 0);

  TPlugin unattached((plugins_ / "args.sh").string(), PluginFolder());
  EXPECT_FALSE(unattached.CallExecute(Protocol(), ""));
  EXPECT_FALSE(unattached.CallSetup());
}

// The example script is copied without an execute bit yet is still a script. Two protocols, one
// with a shell-looking name, must each add one CSV line.
TEST_F(PluginTest, ExampleScriptAppendsOneCsvLinePerProtocol) {
  CopyFile(fs::path(TRIVALON_EXAMPLE_PLUGINS) / "csv_export.sh", plugins_ / "csv_export.sh", kData);
  TFakeTickClock clock;
  TPluginRunner runner(60, clock);
  TPlugin plugin((plugins_ / "csv_export.sh").string(), PluginFolder(), &runner);
  ASSERT_EQ(plugin.Kind(), TPluginKind::Script);
  for (const std::string name : {"41877_0001.txt", "$(x) y.txt"}) {
    EXPECT_TRUE(plugin.CallExecute(Protocol(name), ""));
    // The second run starts only after the first ended, so the lines come in a fixed order.
    ASSERT_TRUE(WaitUntil([&runner] {
      runner.Supervise();
      return runner.Running() == 0;
    }));
  }
  // One header line, then one line per protocol, with quoted fields split by semicolons and CRLF
  // ends. Keys that kProtocol lacks give empty fields.
  EXPECT_EQ(ReadFileBytes(data_ / "trivalon.csv"),
            "\"File\";\"Result\";\"Program\";\"Device\";\"Station\";\"Component\";\"Batch\";"
            "\"Time\";\"Errorcode\"\r\n"
            "\"41877_0001.txt\";\"0\";\"3\";\"41877\";\"\";\"\";\"\";\"\";\"\"\r\n"
            "\"$(x) y.txt\";\"0\";\"3\";\"41877\";\"\";\"\";\"\";\"\";\"\"\r\n");
}

// ---------------------------------------------------------------------------
// Libraries

// The state a fixture library keeps, read through a handle of our own.
class TFixtureView {
 public:
  // RTLD_NOLOAD yields a handle only when the library is already loaded, and it adds a reference
  // that the destructor's dlclose drops again.
  explicit TFixtureView(const std::string& library)
      : handle_(dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
  ~TFixtureView() {
    if (handle_ != nullptr) {
      dlclose(handle_);
    }
  }
  bool Loaded() const { return handle_ != nullptr; }
  // Reads an int variable that the fixture exports under Name.
  int Int(const char* name) const { return *static_cast<int*>(dlsym(handle_, name)); }
  std::string Text(const char* name) const { return static_cast<char*>(dlsym(handle_, name)); }

 private:
  void* handle_;
};

// Runs the built example plug-in on a protocol in a folder whose name is outside ASCII.
TEST_F(PluginTest, ExamplePlugin1AddsItsSectionAndKeepsTheRest) {
  const std::string library = Install(TRIVALON_EXAMPLE_PLUGIN1, "plugin1.so");
  TPlugin plugin(library, PluginFolder());
  ASSERT_EQ(plugin.Kind(), TPluginKind::Library);
  EXPECT_EQ(plugin.Capabilities(), kPluginUsable | kPluginChangesFiles);
  // A folder name outside ASCII: the path reaches the library in
  // Windows-1252 and the library must still find the file.
  const std::string protocol = Protocol("Prüfung/41877_0001.txt");
  // The example records the protocol's size in bytes as it was before the call.
  const std::string size = std::to_string(kProtocol.size());

  ASSERT_TRUE(plugin.CallExecute(protocol, ""));
  // Plugins=1 is added at the top of BASIC, the comment line stays, and a PLUGIN1 section is
  // appended with the size.
  const std::string expected =
      "[BASIC]\r\nPlugins=1\r\nResult=0\r\nProgram=3\r\nDevice=41877\r\n\r\n"
      "[NUMERIC]\r\n; kept as it is\r\nPeak=12.5\r\n\r\n"
      "[PLUGIN1]\r\nResult=0 Plugin_1\r\nValue1=1 " +
      size + " Bytes Protocol_size\r\n\r\n";
  EXPECT_EQ(ReadFileBytes(protocol), expected);
  EXPECT_TRUE(plugin.TakeNotice().isEmpty());

  // Again: its section is replaced, the key not repeated, and a higher
  // number of another plug-in's sections stays.
  std::string withTwo = expected;
  // "Plugins=1" is 9 characters long, and it is replaced to pretend that another plug-in has added
  // a second section.
  withTwo.replace(withTwo.find("Plugins=1"), 9, "Plugins=2");
  ASSERT_TRUE(WriteFileBytes(protocol, withTwo));
  ASSERT_TRUE(plugin.CallExecute(protocol, ""));
  const std::string again = ReadFileBytes(protocol);
  TIniStore store;
  store.LoadFromText(again);
  EXPECT_EQ(store.ReadInteger("BASIC", "Plugins", 0), 2);
  EXPECT_EQ(store.ReadString("PLUGIN1", "Result", ""), "0 Plugin_1");
  // The size is now that of the file with "Plugins=2", as it was read before the second call.
  EXPECT_EQ(store.ReadString("PLUGIN1", "Value1", ""),
            "1 " + std::to_string(withTwo.size()) + " Bytes Protocol_size");
  // The first and last positions being equal means one occurrence each.
  EXPECT_EQ(again.find("[PLUGIN1]"), again.rfind("[PLUGIN1]"));
  EXPECT_EQ(again.find("Plugins="), again.rfind("Plugins="));
}

// The record fixture stores what it received, which a TFixtureView reads while the plug-in keeps
// the library loaded.
TEST_F(PluginTest, LibraryGetsAnsiTextsAndStaysLoadedUntilDestroyed) {
  const std::string library = Install(kFixtures + "/record.so", "record.so");
  const std::string protocol = Protocol("Prüfung/41877_0001.txt");
  {
    TPlugin plugin(library, PluginFolder());
    // Constructing TPlugin loads no library yet.
    EXPECT_FALSE(TFixtureView(library).Loaded()) << "loaded on first use only";

    ASSERT_TRUE(plugin.CallExecute(protocol, ""));
    {
      const TFixtureView view(library);
      ASSERT_TRUE(view.Loaded());
      // The path arrives converted to ANSI.
      EXPECT_EQ(view.Text("FixtureFile"), Utf8ToAnsi(protocol));
      // An empty folder argument reaches the library as a null pointer.
      EXPECT_EQ(view.Int("FixtureFolderNull"), 1) << "no folder = null";
      EXPECT_EQ(view.Int("FixtureReserved"), 0);
    }
    ASSERT_TRUE(plugin.CallExecute(protocol, "/export/Übersicht"));
    ASSERT_TRUE(plugin.CallSetup());
    const TFixtureView view(library);
    // Both execute calls reach the same loaded copy, which counts them.
    EXPECT_EQ(view.Int("FixtureCalls"), 2) << "one library for both calls";
    EXPECT_EQ(view.Int("FixtureFolderNull"), 0);
    EXPECT_EQ(view.Text("FixtureFolder"), Utf8ToAnsi("/export/Übersicht"));
    EXPECT_EQ(view.Int("FixtureSetupCalls"), 1);
    // The record fixture leaves the protocol as it was.
    EXPECT_EQ(ReadFileBytes(protocol), kProtocol);
    EXPECT_TRUE(plugin.TakeNotice().isEmpty());
  }
  // Once the TPlugin is destroyed, no reference to the library is left in the process.
  EXPECT_FALSE(TFixtureView(library).Loaded()) << "unloaded with its TPlugin";
}

// The protocol path is ASCII here, so the file name received is the same as the one passed, with
// or without conversion.
TEST_F(PluginTest, LibraryWithoutTheExtendedEntryGetsThePlainOne) {
  const std::string library = Install(kFixtures + "/export_only.so", "export_only.so");
  const std::string protocol = Protocol();
  TPlugin plugin(library, PluginFolder());
  ASSERT_TRUE(plugin.CallExecute(protocol, "/export"));
  const TFixtureView view(library);
  EXPECT_EQ(view.Int("FixtureCalls"), 1);
  EXPECT_EQ(view.Int("FixtureFolderNull"), -1) << "TrivalonExportEx was not there to call";
  EXPECT_EQ(view.Text("FixtureFile"), protocol);
}

// What a library can do wrong without taking the program down: the file is
// what it was before the call, and the message list hears of it.
TEST_F(PluginTest, MisbehavingLibrariesAreContained) {
  // Each fixture damages the protocol in its own way or fails. Result and Setup give the expected
  // return values, and Notice gives part of the expected message text.
  const struct {
    std::string fixture;
    bool result;
    bool setup;
    std::string notice;  // part of the notice; empty = none
  } cases[] = {
      {"delete.so", true, true, "wurde wiederhergestellt"},
      {"truncate.so", true, true, "wurde wiederhergestellt"},
      {"throw.so", false, false, "mit einem Fehler abgebrochen"},
      {"no_entries.so", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string library = Install(kFixtures + "/" + c.fixture, c.fixture);
    const std::string protocol = Protocol();
    // A mode of 0600 is set so that the check below shows the restored file keeps its permissions.
    fs::permissions(protocol, fs::perms::owner_read | fs::perms::owner_write);
    TPlugin plugin(library, PluginFolder());
    ASSERT_EQ(plugin.Kind(), TPluginKind::Library);
    EXPECT_EQ(plugin.CallExecute(protocol, ""), c.result);
    // Whatever the library did, the content is restored to kProtocol.
    EXPECT_EQ(ReadFileBytes(protocol), kProtocol);
    EXPECT_EQ(fs::status(protocol).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const QString notice = plugin.TakeNotice();
    if (c.notice.empty()) {
      EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
    } else {
      EXPECT_TRUE(notice.contains(QString::fromStdString(c.notice))) << notice.toStdString();
      EXPECT_TRUE(notice.contains(QString::fromStdString("\"" + c.fixture + "\"")));
    }
    // Setup is called on the same library after the execute call.
    EXPECT_EQ(plugin.CallSetup(), c.setup);
    // Only the protocol itself may remain in the data folder.
    for (const auto& entry : fs::directory_iterator(data_)) {
      EXPECT_EQ(entry.path().filename(), "41877_0001.txt") << "no temporary file left";
    }
  }
}

// A crash inside a library is not contained, but it is told: the report
// names the plug-in, and the protocol it worked on is whole.
TEST_F(PluginTest, CrashReportNamesTheLibraryPlugin) {
  // A library that crashes while it runs: the process dies, and the crash report names it.
  const std::string library = Install(kFixtures + "/crash.so", "crash.so");
  const std::string protocol = Protocol();
  const std::string report = (temp_.Path() / "crash.log").string();
  // EXPECT_EXIT runs the block in a child process, so only the child dies of SIGSEGV, and its
  // reporter writes the report file the parent reads afterwards.
  EXPECT_EXIT(
      {
        TCrashReporter reporter("Trivalon");
        reporter.SetReportFile(report);
        reporter.Install();
        TPlugin plugin(library, PluginFolder());
        plugin.CallExecute(protocol, "");
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const std::string text = ReadFileBytes(report);
  // The report names the library by its canonical path.
  EXPECT_NE(text.find("Running: plug-in " + fs::canonical(library).string() + "\n"),
            std::string::npos)
      << text;
  // The crash left the protocol whole.
  EXPECT_EQ(ReadFileBytes(protocol), kProtocol);

  // Outside a library call a report names nothing.
  TCrashReporter reporter("Trivalon");
  // A separate file keeps this state report apart from the crash report.
  reporter.SetReportFile(report + ".state");
  ASSERT_TRUE(reporter.SaveStateReport());
  // With no library call running, the report has no Running line.
  EXPECT_EQ(ReadFileBytes(report + ".state").find("Running:"), std::string::npos);
}

}  // namespace
