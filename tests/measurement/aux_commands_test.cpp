/*
 * Checks the auxiliary-channel command layer from received text down to the target it drives.
 * TAuxCommandLine and AuxNumber split a line into arguments and signed 32-bit numbers.
 * ExecuteAuxCommand maps each command onto calls on an IAuxTarget and returns a TAuxResult holding
 * a reply, a quit flag and a restore flag. RunAuxRestore turns the target's restore outcome into
 * text, and TAuxLineFramer cuts a byte stream into lines. Every test runs against TFakeAuxTarget,
 * which records each call as one text line, so the expectations compare those lines directly.
 */
#include "measurement/aux_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "aux_fake_target.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Takes exactly count arguments from one line in order, so the expectations also show what
// Argument returns once the line is used up: an empty string in every case below.
std::vector<std::string> Arguments(const std::string& line, int count) {
  TAuxCommandLine args(line);
  std::vector<std::string> taken;
  for (int i = 0; i < count; ++i) {
    taken.push_back(args.Argument());
  }
  return taken;
}

// One blank ends an argument and is consumed; quotes hold blanks.
TEST(AuxCommandLineTest, ArgumentsAreRunsOrQuotedTexts) {
  struct TCase {
    const char* Line;
    std::vector<std::string> Expected;
  };
  // The second row shows the one-blank rule. After "SP" one blank is consumed and the next blank
  // ends an empty argument, so "3" moves to third place. An unclosed quote runs to the end of the
  // line, and a quote inside a run stays a plain character. Text right after a closing quote joins
  // the same argument ("A B" then "xy").
  const TCase cases[] = {
      {"SP 3 12", {"SP", "3", "12", ""}},
      {"SP  3 12", {"SP", "", "3", "12"}},
      {"CA 3 \"A B\"", {"CA", "3", "A B", ""}},
      {"CA 3 \"A B\" rest", {"CA", "3", "A B", "rest"}},
      {"CA \"A B\"xy z", {"CA", "A Bxy", "z", ""}},
      {"CA \"unclosed text", {"CA", "unclosed text", "", ""}},
      {"CA \"\" x", {"CA", "", "x", ""}},
      {"CA a\"b c", {"CA", "a\"b", "c", ""}},
      {"XC 3 ", {"XC", "3", "", ""}},
      {"", {"", "", "", ""}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Arguments(c.Line, static_cast<int>(c.Expected.size())), c.Expected) << c.Line;
  }
}

TEST(AuxCommandLineTest, NumbersAreSignedDecimalsWithin32Bits) {
  struct TCase {
    const char* Text;
    int Value;
  };
  // Anything that is not a whole signed decimal fitting in int yields 0: trailing letters, a lone
  // sign, two signs, an inner blank, a hex prefix, or a value past INT_MAX. The lowest value is
  // written as -2147483647 - 1 because the literal 2147483648 does not fit in int before it is
  // negated.
  const TCase cases[] = {
      {"12", 12},
      {"-1", -1},
      {"+5", 5},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"99999999999", 0},
      {"99999999999999999999999", 0},
      {"12abc", 0},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+-1", 0},
      {"1 2", 0},
      {"0x10", 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(AuxNumber(c.Text), c.Value) << c.Text;
  }
}

TEST(AuxCommandLineTest, RestIsTrimmedAndEmptiesTheLine) {
  TAuxCommandLine args("XC 3   em 1 \t ");
  EXPECT_EQ(args.Argument(), "XC");
  EXPECT_EQ(args.Number(), 3);
  // Number consumed "3" and one blank, so the unread part is "  em 1 \t ". Rest trims blanks and
  // tabs at both ends and leaves the line at its end, so later calls of Rest and Argument give
  // empty strings.
  EXPECT_EQ(args.Rest(), "em 1");
  EXPECT_TRUE(args.AtEnd());
  EXPECT_EQ(args.Rest(), "");
  EXPECT_EQ(args.Argument(), "");
}

// Every command against every "SampleMode": the reply and what reached
// the target.
TEST(AuxCommandsTest, ReplyTable) {
  using R = std::optional<int>;
  // SampleMode values tried for every line, in the same order as Replies; nullopt means no reply
  // at all.
  constexpr std::array<int, 4> kModes = {-1, 0, 1, 2};
  struct TCase {
    const char* Line;
    std::array<R, 4> Replies;  // at -1, 0, 1, 2
    const char* Call;          // what the target got; "" = nothing
  };
  const R n = std::nullopt;
  // GM echoes the mode. SM n answers whether RemoteControl(n) was accepted, which the target
  // grants at mode 0 for 1, at mode 1 for 0 or 2, and at mode 2 for 0 or 1. An SM outside 0..2
  // reaches nothing, and a missing number counts as 0. SS echoes its number but passes on only
  // whether it was nonzero. Task commands answer whether the target took the task, which happens
  // from mode 1 on. Only the first two letters count, in either case; a leading blank or an
  // unknown pair gets no reply.
  const TCase cases[] = {
      {"GM", {-1, 0, 1, 2}, ""},
      {"gm", {-1, 0, 1, 2}, ""},
      {"GMX 7", {-1, 0, 1, 2}, ""},
      {"SM 0", {0, 0, 1, 1}, "RemoteControl 0"},
      {"SM 1", {0, 1, 0, 1}, "RemoteControl 1"},
      {"SM 2", {0, 0, 1, 0}, "RemoteControl 2"},
      {"SM +1", {0, 1, 0, 1}, "RemoteControl 1"},
      {"SM 3", {0, 0, 0, 0}, ""},
      {"SM -2", {0, 0, 0, 0}, ""},
      {"SM", {0, 0, 1, 1}, "RemoteControl 0"},
      {"SS 1", {1, 1, 1, 1}, "ShowWindows 1"},
      {"SS 7", {7, 7, 7, 7}, "ShowWindows 1"},
      {"SS 0", {0, 0, 0, 0}, "ShowWindows 0"},
      {"SS x", {0, 0, 0, 0}, "ShowWindows 0"},
      {"XC 3 em 1", {0, 0, 1, 1}, "SetCommand 3 em 1"},
      {"XC 3 \"em 1\"", {0, 0, 1, 1}, "SetCommand 3 \"em 1\""},
      {"SP 3 12", {0, 0, 1, 1}, "SetProgramm 3 12"},
      {"sp 3 12", {0, 0, 1, 1}, "SetProgramm 3 12"},
      {"spx 3 12", {0, 0, 1, 1}, "SetProgramm 3 12"},
      {"SP  3 12", {0, 0, 1, 1}, "SetProgramm 0 3"},
      {"SP 3 12abc", {0, 0, 1, 1}, "SetProgramm 3 0"},
      {"SP 99999999999 1", {0, 0, 1, 1}, "SetProgramm 0 1"},
      {"CA 3 \"A B\"", {0, 0, 1, 1}, "SetContainerA 3 A B"},
      {"CA 3 A B", {0, 0, 1, 1}, "SetContainerA 3 A"},
      {"cb 3 \"Charge \xC4\"", {0, 0, 1, 1}, "SetContainerB 3 Charge \xC4"},
      {"RM 3 \"Nacharbeit 2\"", {0, 0, 1, 1}, "SetRemark 3 Nacharbeit 2"},
      {"UN Hans  Meier", {0, 0, 1, 1}, "SetUserName Hans  Meier"},
      {"UN", {0, 0, 1, 1}, "SetUserName "},
      {"\"SP\" 3 4", {0, 0, 1, 1}, "SetProgramm 3 4"},
      {"XX 1", {n, n, n, n}, ""},
      {"G", {n, n, n, n}, ""},
      {"G M", {n, n, n, n}, ""},
      {" GM", {n, n, n, n}, ""},
  };
  // A fresh target for each line and mode keeps Calls to the one call this line caused. Quit and
  // Restore stay false because neither "SM -1" nor "UF" is in the table.
  for (const TCase& c : cases) {
    for (std::size_t m = 0; m < kModes.size(); ++m) {
      SCOPED_TRACE(testing::Message() << c.Line << " at " << kModes[m]);
      TFakeAuxTarget target;
      target.Mode = kModes[m];
      const TAuxResult result = ExecuteAuxCommand(c.Line, target);
      EXPECT_EQ(result.Reply, c.Replies[m]);
      EXPECT_FALSE(result.Quit);
      EXPECT_FALSE(result.Restore);
      const std::vector<std::string> calls =
          *c.Call == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.Call};
      EXPECT_EQ(target.Calls, calls);
    }
  }
}

// "SM -1" ends the program in every state and answers 1 without touching
// the measurement.
TEST(AuxCommandsTest, QuitAnswersOneInEveryMode) {
  for (const int mode : {-1, 0, 1, 2}) {
    TFakeAuxTarget target;
    target.Mode = mode;
    const TAuxResult result = ExecuteAuxCommand("SM -1", target);
    EXPECT_EQ(result.Reply, 1) << mode;
    EXPECT_TRUE(result.Quit) << mode;
    EXPECT_TRUE(target.Calls.empty()) << mode;
  }
}

// XC, RM and UN texts are cut to 63 characters, CA and CB texts to 50. A text already at its limit
// passes unchanged, and the CB row shows the cut applies after the quotes are removed. Mode 1
// makes every task accepted, so each reply is 1.
TEST(AuxCommandsTest, TextsAreCutToTheirCommandsLength) {
  const std::string long70(70, 'x');
  struct TCase {
    std::string Line;
    std::string Call;
  };
  const TCase cases[] = {
      {"XC 1 " + long70, "SetCommand 1 " + long70.substr(0, 63)},
      {"XC 1 " + long70.substr(0, 63), "SetCommand 1 " + long70.substr(0, 63)},
      {"CA 1 " + long70, "SetContainerA 1 " + long70.substr(0, 50)},
      {"CB 1 \"" + long70 + "\"", "SetContainerB 1 " + long70.substr(0, 50)},
      {"CA 1 " + long70.substr(0, 50), "SetContainerA 1 " + long70.substr(0, 50)},
      {"RM 1 " + long70, "SetRemark 1 " + long70.substr(0, 63)},
      {"UN " + long70, "SetUserName " + long70.substr(0, 63)},
  };
  for (const TCase& c : cases) {
    TFakeAuxTarget target;
    target.Mode = 1;
    EXPECT_EQ(ExecuteAuxCommand(c.Line, target).Reply, 1);
    EXPECT_EQ(target.Calls, std::vector<std::string>{c.Call}) << c.Line;
  }
}

// "UF" at "SampleMode" 0: the name as given, else with ".txt", relative
// names in the parameter folder, only regular files.
class AuxRestoreTest : public ::testing::Test {
 protected:
  // Lays out a folder where "exact" exists only without an extension, "good" only with ".txt",
  // "both" in both forms, a ".txt" file one level down in "sub", and a directory "dir". This gives
  // each lookup rule a file that only it can find. The folder ends in '/', so expected paths are
  // plain concatenations.
  AuxRestoreTest() {
    folder = temp.Path().string() + "/";
    WriteFileBytes(temp.Path() / "exact", "x");
    WriteFileBytes(temp.Path() / "good.txt", "x");
    WriteFileBytes(temp.Path() / "both", "x");
    WriteFileBytes(temp.Path() / "both.txt", "x");
    fs::create_directories(temp.Path() / "sub");
    WriteFileBytes(temp.Path() / "sub" / "part.txt", "x");
    fs::create_directories(temp.Path() / "dir");
    target.Folder = folder;
  }

  TTempFolder temp;
  std::string folder;
  TFakeAuxTarget target;
};

TEST_F(AuxRestoreTest, FileLookup) {
  struct TCase {
    std::string Line;
    std::string File;  // empty: refused
  };
  // The rows fix the lookup order. The name as given wins over its ".txt" form ("both"), a
  // backslash is taken as a separator, and quotes and surrounding blanks are dropped. An absolute
  // path is used as it is. A directory, a missing name, an empty name or a non-regular file such
  // as /dev/null is refused with reply 0 and no PrepareRestore.
  const TCase cases[] = {
      {"UF 3 exact", folder + "exact"},
      {"UF 3 good", folder + "good.txt"},
      {"UF 3 good.txt", folder + "good.txt"},
      {"UF 3 both", folder + "both"},
      {"UF 3 sub/part", folder + "sub/part.txt"},
      {"UF 3 sub\\part", folder + "sub/part.txt"},
      {"UF 3 \"good\"", folder + "good.txt"},
      {"UF 3    good   ", folder + "good.txt"},
      {"UF 3 " + folder + "exact", folder + "exact"},
      {"UF 3 dir", ""},
      {"UF 3 missing", ""},
      {"UF 3", ""},
      {"UF 3 /dev/null", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    // The target is shared by all rows, so the restore's Calls are cleared before each line. Mode
    // stays at its default 0, the one mode in which UF is accepted here.
    target.Restore.Calls.clear();
    const TAuxResult result = ExecuteAuxCommand(c.Line, target);
    EXPECT_EQ(result.Reply, c.File.empty() ? 0 : 1);
    EXPECT_EQ(result.Restore, !c.File.empty());
    const std::vector<std::string> calls =
        c.File.empty() ? std::vector<std::string>{}
                       : std::vector<std::string>{"PrepareRestore 3 " + c.File};
    EXPECT_EQ(target.Restore.Calls, calls);
  }
}

TEST_F(AuxRestoreTest, OnlyWithTheLinkClosedAndPrepared) {
  for (const int mode : {-1, 1, 2}) {
    target.Mode = mode;
    EXPECT_EQ(ExecuteAuxCommand("UF 3 good", target).Reply, 0) << mode;
  }
  EXPECT_TRUE(target.Restore.Calls.empty());

  target.Mode = 0;
  // With the mode right, a PrepareRestore that returns false still refuses the command and asks
  // for no restore.
  target.Restore.Prepares = false;
  TAuxResult refused = ExecuteAuxCommand("UF 3 good", target);
  EXPECT_EQ(refused.Reply, 0);
  EXPECT_FALSE(refused.Restore);

  // HasRestore false makes PlcRestore return null, which refuses the command as well.
  target.HasRestore = false;
  EXPECT_EQ(ExecuteAuxCommand("UF 3 good", target).Reply, 0);
}

// The text depends only on what ExecuteRestore returns; with no restore object the failure text is
// given.
TEST_F(AuxRestoreTest, OutcomeTextOfTheRestore) {
  target.Restore.Succeeds = true;
  EXPECT_EQ(RunAuxRestore(target), "Upload done successfully.");
  target.Restore.Succeeds = false;
  EXPECT_EQ(RunAuxRestore(target), "Upload failed.");
  target.HasRestore = false;
  EXPECT_EQ(RunAuxRestore(target), "Upload failed.");
}

// Feeds all chunks into one framer so that lines split across chunks join up. It then optionally
// reports the unfinished tail through TakeRest and the count of overlong lines.
std::vector<std::string> Frame(bool serial, const std::vector<std::string>& chunks,
                               std::string* rest = nullptr, int* overflows = nullptr) {
  TAuxLineFramer framer(serial);
  std::vector<std::string> lines;
  for (const std::string& chunk : chunks) {
    framer.Feed(chunk, lines);
  }
  if (rest != nullptr) {
    *rest = framer.TakeRest();
  }
  if (overflows != nullptr) {
    *overflows = framer.Overflows();
  }
  return lines;
}

TEST(AuxLineFramerTest, LineEnds) {
  using V = std::vector<std::string>;
  struct TCase {
    bool Serial;
    V Chunks;
    V Lines;
    std::string Rest;
  };
  const std::string nul(1, '\0');
  // Network mode (Serial false) ends a line at CR, LF or CR LF and keeps tabs and NUL inside it.
  // Serial mode also ends a line at NUL, tab and ESC. Blank lines yield nothing and outer blanks
  // are trimmed, but inner runs are kept. Bytes after the last line end stay in the rest and are
  // never run.
  const TCase cases[] = {
      {false, {"GM\r\n"}, {"GM"}, ""},
      {false, {"GM\n"}, {"GM"}, ""},
      {false, {"GM\r"}, {"GM"}, ""},
      {false, {"GM"}, {}, "GM"},
      {false, {"G", "M\r", "\n"}, {"GM"}, ""},
      {false, {"SS 1\r\nSS 2\nSS 3\rGM"}, {"SS 1", "SS 2", "SS 3"}, "GM"},
      {false, {"\r\n\r\n  \r\n"}, {}, ""},
      {false, {"  SP  3 12  \r\n"}, {"SP  3 12"}, ""},
      {false, {"G\tM" + nul + "x\r\n"}, {"G\tM" + nul + "x"}, ""},
      {true, {"GM\r\n"}, {"GM"}, ""},
      {true, {"SS 1" + nul + "SS 2\tSS 3\x1b"}, {"SS 1", "SS 2", "SS 3"}, ""},
      {true, {"GM"}, {}, "GM"},
  };
  for (const TCase& c : cases) {
    std::string rest;
    EXPECT_EQ(Frame(c.Serial, c.Chunks, &rest), c.Lines) << c.Chunks.front();
    EXPECT_EQ(rest, c.Rest) << c.Chunks.front();
  }
}

// A line of more than 4096 bytes is thrown away up to its end, even when
// it comes in pieces; the next line counts again.
TEST(AuxLineFramerTest, OverlongLinesAreDiscardedToTheirEnd) {
  const std::string limit(kAuxLineLimit, 'a');
  int overflows = 0;
  // A line of exactly kAuxLineLimit bytes is still framed; discarding starts only past the limit.
  EXPECT_EQ(Frame(false, {limit + "\r\n"}, nullptr, &overflows), std::vector<std::string>{limit});
  EXPECT_EQ(overflows, 0);

  std::string rest;
  // The discard starts with "b", lasts through the 9000-byte chunk until CR LF, and counts as one
  // overflow. "GM" is then framed normally and "SS" is left as rest.
  EXPECT_EQ(
      Frame(false, {limit, "b", std::string(9000, 'c'), "\r\nGM\r\n", "SS"}, &rest, &overflows),
      std::vector<std::string>{"GM"});
  EXPECT_EQ(overflows, 1);
  EXPECT_EQ(rest, "SS");

  // Still discarding when the pause comes: nothing runs.
  EXPECT_EQ(Frame(true, {limit + "bc"}, &rest, &overflows), std::vector<std::string>{});
  // Bytes being discarded are not handed out by TakeRest either.
  EXPECT_EQ(rest, "");
  EXPECT_EQ(overflows, 1);
}

}  // namespace
