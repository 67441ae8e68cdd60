/*
 * Tests for loading a protocol file into TProtocolData: every section's fields, the decoded curve,
 * the checksum state, and the set of load problems with their texts. SampleProtocol builds a
 * sealed protocol in memory with a 45-point plain-transfer curve. The tests change it in small
 * ways, reseal when only the change itself should show, and compare against the problem set built
 * by ProblemSet. The last tests cut the file at every length, change single bytes and feed random
 * input, then check that the reported state stays consistent with the points returned.
 */
#include "protocols/protocol_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "common/ini_store.h"
#include "common/text_utils.h"
#include "protocols/protocol_checksum.h"
#include "support/temp_folder.h"

namespace {

// Number of points in the sample curve; it is also the held count in the CHART Param.
constexpr int kSamplePoints = 45;

// Formats the low 16 bits of value as upper-case hex with the given digit count, so negative
// values appear in two's complement form.
std::string Hex(int value, int digits) {
  return IntToHexText(static_cast<uint32_t>(value) & 0xFFFFu, digits, kHexUpper);
}

// Plain transfer ("gv"), 20 pairs a row: raw X = k, raw Y = -2k for k = 1..45.
std::string SampleRow(int row) {
  std::string text;
  // Row n holds k from 20n - 19 to 20n, capped at 45: rows 1 and 2 have 20 pairs each, and row 3
  // holds the five pairs 41 to 45.
  for (int k = row * 20 - 19; k <= std::min(row * 20, kSamplePoints); ++k) {
    text += (text.empty() ? "" : " ") + Hex(k, 4) + ' ' + Hex(-2 * k, 3);
  }
  return text;
}

// Stores the checksum of the store's current content, replacing any earlier one; it must come
// after every change that should count as sealed.
void Seal(TIniStore& store) {
  store.WriteInteger("SECURITY", "Checksum", ProtocolChecksum(store));
}

// A protocol as the acquisition writes it, written out by hand.
TIniStore SampleProtocol() {
  TIniStore s;
  s.WriteString("BASIC", "Result", "1");
  s.WriteString("BASIC", "Time", "1400000000");
  s.WriteString("BASIC", "Component", "Welle A");
  s.WriteString("BASIC", "Batch", "K12");
  s.WriteString("BASIC", "Index", "0007");
  s.WriteString("BASIC", "Creator", "V6.1.0.12");
  s.WriteString("BASIC", "User", "M\xFCller");
  s.WriteString("BASIC", "Device", "58203");
  s.WriteString("BASIC", "Caption", "Presse 3");
  s.WriteString("BASIC", "Family", "6148");
  s.WriteString("BASIC", "Hardware", "3");
  s.WriteString("BASIC", "Version", "200900");
  s.WriteString("BASIC", "Generation", "3");
  s.WriteString("BASIC", "Program", "5");
  s.WriteString("BASIC", "Remark", "Nachtschicht");
  s.WriteString("BASIC", "Zoom", "0.000000 25.000000 -30.000000 2.500000");
  s.WriteString("BASIC", "Curve", "1.5 -2.5 3.5 -4.5 5.5 -6.5 7.5 -8.5");
  s.WriteString("BASIC", "UnitX", "mm");  // no BASIC UnitY: CHART's counts
  s.WriteString("BASIC", "Plugins", "1");
  s.WriteString("WINDOW", "Window3", "2 10.000000 20.000000 -30.000000 40.000000 1 2 0");
  s.WriteString("WINDOW", "Window5", "10 1.500000 2.500000 3.500000 4.500000 1 0 1");
  s.WriteString("WINDOW", "Result1", "0 1 1 2 3 4 5 6 7 8 9");
  s.WriteString("WINDOW", "Result3", "2 1 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 -9.5");
  s.WriteString("WINDOW", "Result5", "10 0 0.5");
  s.WriteString("CHART", "UnitX", "mm");
  s.WriteString("CHART", "UnitY", "kN");
  // Param gives X offset 0, Y offset 1, X gain 0.5, Y gain 0.25, X zero 0, Y zero 0.5 and 45 held
  // points, with no format tag, so format 0 applies.
  s.WriteString("CHART", "Param", "0 1 0.5 0.25 0 0.5 45");
  for (int row = 1; row <= 3; ++row) {
    s.WriteString("CHART", "Row" + std::to_string(row), SampleRow(row));
  }
  s.WriteString("NUMERIC", "Ident4", "1 2 9");
  s.WriteString("NUMERIC", "Value4", "1.5 -2.5 3.5");
  s.WriteString("SWITCH", "Result", "0 1.5 2.5");
  s.WriteString("SWITCH", "Result2", "1 2 3");
  s.WriteString("SWITCH", "Slope2", "1 3.5 -4.5");
  s.WriteString("PLUGIN1", "Result",
                "0 Pr\xFC"
                "fung");
  s.WriteString("PLUGIN1", "Value1", "3 1.5 mm L\xE4nge");
  s.WriteString("PLUGIN1", "Poly1", "1 4 0 0 0 10 10");
  // Errorcode 0 sets no bits, so the curve is not reported incomplete on its account.
  s.WriteString("BASIC", "Errorcode", "0");
  Seal(s);
  return s;
}

std::vector<TCurvePoint> SamplePoints() {
  std::vector<TCurvePoint> points;
  // Worked for k = 1: X = (1 + 0) * 0.5 - 0 = 0.5, and Y = (-2 + 1) * 0.25 - 0.5 = -0.75.
  for (int k = 1; k <= kSamplePoints; ++k) {
    // (raw + offset) * gain - zero for X 0/0.5/0 and Y 1/0.25/0.5
    points.push_back({k * 0.5, (-2 * k + 1) * 0.25 - 0.5});
  }
  return points;
}

// Builds the expected Problems bitmask by setting each listed problem in a fresh TLoadState; an
// empty list gives the mask of a state with no problems.
uint32_t ProblemSet(std::initializer_list<TLoadProblem> problems) {
  TLoadState state;
  for (const TLoadProblem p : problems) {
    state.Set(p);
  }
  return state.Problems;
}

// Saves the sample to disk, loads it back through LoadProtocolFile and checks every field; a
// failure prints the load state text.
TEST(ProtocolData, HandWrittenProtocolRoundTrip) {
  TTempFolder temp;
  const std::string file = temp.File("0007@58203.txt");
  ASSERT_TRUE(SampleProtocol().SaveToFile(file));
  const TProtocolData d = LoadProtocolFile(file);

  EXPECT_TRUE(d.State.Ok()) << LoadStateText(d.State).toStdString();
  EXPECT_EQ(d.Result, 1);
  EXPECT_EQ(d.Time, 1400000000);
  EXPECT_EQ(d.Component, "Welle A");
  EXPECT_EQ(d.Batch, "K12");
  EXPECT_EQ(d.Index, "0007");
  EXPECT_EQ(d.Creator, "V6.1.0.12");
  EXPECT_EQ(d.User, "M\xFCller");
  EXPECT_EQ(d.Device, "58203");
  EXPECT_EQ(d.Caption, "Presse 3");
  EXPECT_EQ(d.Family, 6148);
  EXPECT_EQ(d.Hardware, 3);
  EXPECT_EQ(d.Version, 200900);
  EXPECT_EQ(d.Generation, 3);
  EXPECT_EQ(d.Program, 5);
  EXPECT_EQ(d.Remark, "Nachtschicht");
  EXPECT_TRUE(d.HasErrorcode);
  EXPECT_EQ(d.Errorcode, 0u);
  EXPECT_EQ(d.UnitX, "mm");
  EXPECT_EQ(d.UnitY, "kN");
  EXPECT_EQ(d.Zoom, (std::array<double, 4>{0.0, 25.0, -30.0, 2.5}));
  EXPECT_TRUE(d.HasCurveResults);
  EXPECT_EQ(d.Curve, (std::array<double, 8>{1.5, -2.5, 3.5, -4.5, 5.5, -6.5, 7.5, -8.5}));
  EXPECT_EQ(d.Plugins, 1);

  ASSERT_TRUE(d.HasWindows);
  // Window3 is a type 2 window and Window5 a type 10 window; windows with no key load as type 0
  // with zero bounds.
  const TWindowDefinition hysteresis{2, {10.0, 20.0, -30.0, 40.0}, 1, 2, 0, false, {}};
  const TWindowDefinition edge{10, {1.5, 2.5, 3.5, 4.5}, 1, 0, 1, false, {}};
  const TWindowDefinition off{0, {0.0, 0.0, 0.0, 0.0}, 0, 0, 0, false, {}};
  for (int n = 1; n <= kProtocolWindows; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    EXPECT_EQ(d.Windows[i], n == 3 ? hysteresis : (n == 5 ? edge : off)) << "window " << n;
  }
  // Result lines map to Results by window number minus one. Result5 holds only three numbers, and
  // the rest of that result stays 0.
  EXPECT_EQ(d.Results[2], (WindowResult{2, 1, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, -9.5}));
  EXPECT_EQ(d.Results[4], (WindowResult{10, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Type 0 has no verdict whatever the file says; a missing key neither.
  EXPECT_EQ(d.Results[0].Result, -1);
  // The verdict of 1 in Result1 is discarded for a type 0 window, yet its other numbers, such as
  // EntryX 1.0, are kept.
  EXPECT_EQ(d.Results[0].EntryX, 1.0);
  EXPECT_EQ(d.Results[9], WindowResult{});

  ASSERT_TRUE(d.HasNumeric);
  EXPECT_EQ(d.Ident4.Text, "1 2 9");
  // IntAt reads a token by zero-based index and gives 0 past the end.
  EXPECT_EQ(d.Ident4.IntAt(2), 9);
  EXPECT_EQ(d.Ident4.IntAt(3), 0);
  EXPECT_EQ(d.Value4.Numbers, (std::vector<double>{1.5, -2.5, 3.5}));
  EXPECT_TRUE(d.Ident5.Numbers.empty());

  ASSERT_TRUE(d.HasSwitch);
  EXPECT_EQ(d.SwitchResult.Numbers, (std::vector<double>{0, 1.5, 2.5}));
  EXPECT_EQ(d.SwitchResult2.Text, "1 2 3");
  // Only Slope2 exists; every other slope compares equal to a default SlopeMark.
  for (int n = 1; n <= kProtocolSlopes; ++n) {
    EXPECT_EQ(d.Slopes[static_cast<std::size_t>(n - 1)],
              n == 2 ? (SlopeMark{1, 3.5, -4.5}) : SlopeMark{})
        << "slope " << n;
  }

  // Numbered PLUGIN sections are kept as raw key and value pairs, in file order.
  ASSERT_EQ(d.PluginSections.size(), 1u);
  EXPECT_EQ(d.PluginSections[0].Name, "PLUGIN1");
  using TEntries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(d.PluginSections[0].Entries, (TEntries{{"Result",
                                                    "0 Pr\xFC"
                                                    "fung"},
                                                   {"Value1", "3 1.5 mm L\xE4nge"},
                                                   {"Poly1", "1 4 0 0 0 10 10"}}));

  EXPECT_EQ(d.Checksum, TChecksumState::Valid);
  ASSERT_TRUE(d.HasCurve);
  // Held comes from the seventh Param token; all 45 points decode and match SamplePoints exactly.
  EXPECT_EQ(d.Header.Held, 45);
  EXPECT_EQ(d.Points, SamplePoints());
  EXPECT_EQ(d.State.DecodedPoints, kSamplePoints);
}

// A store with only BASIC/Component and the CHART units loads with no windows, numeric, switch or
// plug-in data. Result is -1 when absent, and Zoom is all zero.
TEST(ProtocolData, OptionalSectionsMissing) {
  TIniStore s;
  s.WriteString("BASIC", "Component", "X");
  s.WriteString("CHART", "UnitX", "mm");
  s.WriteString("CHART", "UnitY", "N");
  const TProtocolData d = LoadProtocol(s);
  EXPECT_EQ(d.Result, -1);
  EXPECT_FALSE(d.HasErrorcode);
  EXPECT_FALSE(d.HasCurveResults);
  EXPECT_FALSE(d.HasWindows);
  for (const TWindowDefinition& w : d.Windows) {
    EXPECT_EQ(w, (TWindowDefinition{0, {0.0, 0.0, 0.0, 0.0}, 0, 0, 0, false, {}}));
  }
  EXPECT_FALSE(d.HasNumeric);
  EXPECT_FALSE(d.HasSwitch);
  EXPECT_EQ(d.UnitX, "mm");
  EXPECT_EQ(d.UnitY, "N");
  EXPECT_EQ(d.Zoom, (std::array<double, 4>{}));
  EXPECT_TRUE(d.PluginSections.empty());
}

// ------------------------------------------------------------- load states

struct TStateCase {
  const char* Name;
  std::function<void(TIniStore&)> Change;
  bool Reseal;
  std::initializer_list<TLoadProblem> Problems;
  int Points;
};

// Replaces the whole CHART section with the given Param and the rows Row1, Row2 and so on in
// order, dropping the units and the old rows.
void ReplaceCurve(TIniStore& s, const char* param, std::initializer_list<const char*> rows) {
  s.EraseSection("CHART");
  s.WriteString("CHART", "Param", param);
  int n = 0;
  for (const char* row : rows) {
    s.WriteString("CHART", "Row" + std::to_string(++n), row);
  }
}

// Each case applies one change to the sample and expects exactly the listed problems and point
// count. Errorcode bit 24 or 25 marks the curve incomplete, while bits 0 to 22 do not. A missing
// or empty Row2 stops decoding at the gap, leaving 20 points. A bad token in row 2 gives 20 + 2 +
// 5 = 27 points, and three tokens in row 3 give 40 + 1 = 41. A short Param or an unknown format
// still yields all 45 points.
TEST(ProtocolData, EachLoadStateFromASmallChange) {
  using P = TLoadProblem;
  // Identity scales, three held points, a DLT tag and format 0, used by the delta-row cases.
  const char* kDelta = "0 0 1 1 0 0 3 DLT 1 3 0";
  const TStateCase cases[] = {
      {"untouched", [](TIniStore&) {}, false, {}, kSamplePoints},
      {"no CHART", [](TIniStore& s) { s.EraseSection("CHART"); }, true, {P::NoCurve}, 0},
      {"no BASIC",
       [](TIniStore& s) { s.EraseSection("BASIC"); },
       true,
       {P::NotProtocol},
       kSamplePoints},
      {"value changed",
       [](TIniStore& s) { s.WriteString("BASIC", "Remark", "x"); },
       false,
       {P::ChecksumChanged},
       kSamplePoints},
      {"no SECURITY",
       [](TIniStore& s) { s.EraseSection("SECURITY"); },
       false,
       {P::ChecksumMissing},
       kSamplePoints},
      {"bit 25",
       [](TIniStore& s) { s.WriteString("BASIC", "Errorcode", "33554432"); },
       true,
       {P::CurveIncomplete},
       kSamplePoints},
      {"bit 24",
       [](TIniStore& s) { s.WriteString("BASIC", "Errorcode", "16777216"); },
       true,
       {P::CurveIncomplete},
       kSamplePoints},
      {"other bits",
       [](TIniStore& s) { s.WriteString("BASIC", "Errorcode", "8388607"); },
       true,
       {},
       kSamplePoints},
      {"row gap",
       [](TIniStore& s) { s.DeleteKey("CHART", "Row2"); },
       true,
       {P::CurveIncomplete},
       20},
      {"empty row",
       [](TIniStore& s) { s.WriteString("CHART", "Row2", ""); },
       true,
       {P::CurveIncomplete},
       20},
      {"last row lost",
       [](TIniStore& s) { s.DeleteKey("CHART", "Row3"); },
       true,
       {P::CurveIncomplete},
       40},
      {"X without Y",
       [=](TIniStore& s) {
         // Three X values meet one Y, so two are dropped and one point remains.
         ReplaceCurve(s, kDelta, {"[X]M3*1", "[Y]5"});
       },
       true,
       {P::CurveIncomplete},
       1},
      {"Y without X",
       [=](TIniStore& s) {
         // The second Y has no X to land on, so it counts as extra and the curve is incomplete,
         // though one point decodes.
         ReplaceCurve(s, kDelta, {"[X]1", "[Y]5 5"});
       },
       true,
       {P::CurveIncomplete},
       1},
      {"delta curve",
       [=](TIniStore& s) {
         ReplaceCurve(s, kDelta, {"[X]M3*1", "[Y]M3*2"});
       },
       true,
       {},
       3},
      {"bad token",
       [](TIniStore& s) { s.WriteString("CHART", "Row2", "1 2 ZZ 4"); },
       true,
       {P::CurveDamaged, P::CurveIncomplete},
       27},
      {"odd count",
       [](TIniStore& s) { s.WriteString("CHART", "Row3", "1 2 3"); },
       true,
       {P::CurveDamaged, P::CurveIncomplete},
       41},
      {"short group",
       [](TIniStore& s) {
         // Format 2 with two held points. The shorter second row ends in a cut group, so the curve
         // is damaged, yet both held points come out and nothing is incomplete.
         ReplaceCurve(s, "0 0 1 1 0 0 2 B64 1 2 2", {"AAAA", "AAA"});
       },
       true,
       {P::CurveDamaged},
       2},
      {"bad M",
       [=](TIniStore& s) {
         // The second M has no count, so that repeat is skipped. The three X values still meet
         // three Y values, so only damage is reported.
         ReplaceCurve(s, kDelta, {"[X]M3*1 M*2", "[Y]M3*1"});
       },
       true,
       {P::CurveDamaged},
       3},
      {"huge M",
       [=](TIniStore& s) {
         // The huge repeat hits the point limit, and the Y row's repeat has no count, so every X
         // point lacks a Y and all are dropped at the end.
         ReplaceCurve(s, kDelta, {"[X]M7FFFFFFF*1", "[Y]M*1"});
       },
       true,
       {P::CurveDamaged, P::CurveIncomplete},
       0},
      {"short Param",
       [](TIniStore& s) { s.WriteString("CHART", "Param", "0 1 0.5"); },
       true,
       {P::CurveDamaged},
       kSamplePoints},
      {"unknown format",
       [](TIniStore& s) { s.WriteString("CHART", "Param", "0 1 0.5 0.25 0 0.5 45 B64 1 45 7"); },
       true,
       {P::UnknownFormat},
       kSamplePoints},
      {"unknown row kind",
       [=](TIniStore& s) {
         // An unknown [Z] row is reported as UnknownFormat, while the three delta points still
         // load.
         ReplaceCurve(s, kDelta, {"[X]M3*1", "[Y]M3*1", "[Z]1"});
       },
       true,
       {P::UnknownFormat},
       3},
      {"several",
       [](TIniStore& s) { s.DeleteKey("CHART", "Row1"); },
       false,
       {P::ChecksumChanged, P::CurveIncomplete},
       0},
  };
  for (const TStateCase& c : cases) {
    TIniStore store = SampleProtocol();
    c.Change(store);
    // Without resealing, a change to a covered section also shows as ChecksumChanged, as the last
    // case expects next to its own problem.
    if (c.Reseal) {
      Seal(store);
    }
    // LoadProtocol reads the store in memory, so no file is written for these cases.
    const TProtocolData d = LoadProtocol(store);
    EXPECT_EQ(d.State.Problems, ProblemSet(c.Problems))
        << c.Name << ": " << LoadStateTexts(d.State).join(" | ").toStdString();
    EXPECT_EQ(static_cast<int>(d.Points.size()), c.Points) << c.Name;
    // Ok must hold exactly when the combined state text is empty.
    EXPECT_EQ(d.State.Ok(), LoadStateText(d.State).isEmpty()) << c.Name;
  }
}

// With two damaged rows, only the first is kept: row 2 with its bad token. The texts come in this
// order: checksum, then damage, then the incomplete count. Worked: row 1 gives 20 points, row 2
// two pairs and row 3 one pair, so 23 of 45.
TEST(ProtocolData, StateDetailsAndTexts) {
  {
    TIniStore s = SampleProtocol();
    s.WriteString("CHART", "Row2", "1 2 ZZ 4");
    s.WriteString("CHART", "Row3", "1 2 3");  // a second defect: the first counts
    const TProtocolData d = LoadProtocol(s);
    EXPECT_EQ(d.State.DefectRow, 2);
    EXPECT_EQ(d.State.Defect, TRowDefect::BadToken);
    EXPECT_EQ(WorstLoadProblem(d.State), TLoadProblem::ChecksumChanged);
    const QStringList texts = LoadStateTexts(d.State);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0].toStdString(), ChecksumStateText(TChecksumState::Changed).toStdString());
    EXPECT_EQ(texts[1].toStdString(), "Messkurve beschädigt (Zeile 2: ungültiger Wert)");
    EXPECT_EQ(texts[2].toStdString(), "Messkurve unvollständig (23 von 45 Messwerten)");
  }
  {
    TIniStore s = SampleProtocol();
    s.DeleteKey("CHART", "Row2");
    const TProtocolData d = LoadProtocol(s);
    // Deleting Row2 records it as the gap row. Both the gap and the lower point count are causes,
    // while ErrorBits is not, since Errorcode has no bits set.
    EXPECT_EQ(d.State.GapRow, 2);
    EXPECT_TRUE(d.State.HasCause(TIncompleteCause::RowGap));
    EXPECT_TRUE(d.State.HasCause(TIncompleteCause::FewerPoints));
    EXPECT_FALSE(d.State.HasCause(TIncompleteCause::ErrorBits));
    EXPECT_EQ(LoadProblemText(d.State, TLoadProblem::CurveIncomplete).toStdString(),
              "Messkurve unvollständig (Zeile 2 fehlt)");
  }
  {
    TIniStore s = SampleProtocol();
    s.EraseSection("CHART");
    Seal(s);
    // With no CHART and a fresh seal, NoCurve is the only problem, and the state gives a single
    // line of text.
    EXPECT_EQ(LoadStateText(LoadProtocol(s).State).toStdString(), "Keine Messkurve aufgezeichnet.");
  }
}

// ----------------------------------------------------------------- the file

TEST(ProtocolData, UnreadableFiles) {
  TTempFolder temp;
  const std::string tooLarge = temp.File("large.txt");
  const std::string atLimit = temp.File("limit.txt");
  ASSERT_TRUE(WriteFileBytes(tooLarge, SampleProtocol().ToText()));
  ASSERT_TRUE(WriteFileBytes(atLimit, SampleProtocol().ToText() + "[PAD]\r\n"));
  // resize_file cuts the file or extends it with zero bytes. The [PAD] line added first puts the
  // zero padding in a section of its own, after a line end, so the at-limit file still loads its
  // curve.
  std::filesystem::resize_file(tooLarge, kMaxProtocolFileSize + 1);
  std::filesystem::resize_file(atLimit, kMaxProtocolFileSize);

  // A missing path, a folder and a file one byte over the limit all report only Unreadable, with
  // no points.
  for (const std::string& file : {temp.File("missing.txt"), temp.Path().string(), tooLarge}) {
    const TProtocolData d = LoadProtocolFile(file);
    EXPECT_EQ(d.State.Problems, ProblemSet({TLoadProblem::Unreadable})) << file;
    EXPECT_EQ(LoadStateText(d.State).toStdString(), "Datei nicht lesbar");
    EXPECT_TRUE(d.Points.empty());
  }
  const TProtocolData d = LoadProtocolFile(atLimit);
  EXPECT_FALSE(d.State.Has(TLoadProblem::Unreadable));
  EXPECT_EQ(d.Points, SamplePoints());
}

TEST(ProtocolData, EveryCutOfAFileIsReported) {
  TTempFolder temp;
  const std::string whole = SampleProtocol().ToText();
  // From the checksum's line end on only line ends are cut.
  const std::size_t sealed = whole.find("\r\n", whole.find("Checksum=")) + 1;
  const std::vector<TCurvePoint> full = SamplePoints();
  const std::string file = temp.File("cut.txt");
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    ASSERT_TRUE(WriteFileBytes(file, whole.substr(0, cut)));
    const TProtocolData d = LoadProtocolFile(file);
    // An empty file counts as ending on a line end, so only a cut inside a line marks Truncated.
    const char last = cut == 0 ? '\n' : whole[cut - 1];
    const bool midLine = last != '\n' && last != '\r';
    EXPECT_EQ(d.State.Has(TLoadProblem::Truncated), midLine) << cut;
    if (cut < sealed) {
      EXPECT_FALSE(d.State.Ok()) << cut;
    } else {
      EXPECT_TRUE(d.State.Ok()) << cut;
    }
    // Whatever the cut, no more points than the full curve come back.
    ASSERT_LE(d.Points.size(), full.size()) << cut;
    if (!midLine) {
      // Whole lines only: what is shown is the start of the true curve.
      EXPECT_TRUE(std::equal(d.Points.begin(), d.Points.end(), full.begin())) << cut;
    }
  }
}

// Over 3000 rounds with a fixed seed, one byte is replaced by a random value, which may equal the
// byte it replaces. Whenever the load reports no problem, the curve and the component must be
// those of the unchanged protocol.
TEST(ProtocolData, ChangedBytesNeverPassAsTheOriginal) {
  const std::string whole = SampleProtocol().ToText();
  const std::vector<TCurvePoint> full = SamplePoints();
  std::mt19937 random(16);
  std::uniform_int_distribution<std::size_t> position(0, whole.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    std::string changed = whole;
    const std::size_t at = position(random);
    changed[at] = static_cast<char>(byte(random));
    TIniStore store;
    store.LoadFromText(changed);
    const TProtocolData d = LoadProtocol(store);
    if (d.State.Ok()) {
      EXPECT_EQ(d.Points, full) << "byte " << at << " of\n" << changed;
      EXPECT_EQ(d.Component, "Welle A") << "byte " << at;
    }
  }
}

TEST(ProtocolData, RandomBytesDoNotCrash) {
  // Pieces of the format make the noise reach the decoder, not just the store.
  const std::vector<std::string> pieces = {
      "[BASIC]",      "[CHART]",   "[WINDOW]", "[SECURITY]", "\r\n",   "\n",
      "\r",           "=",         " ",        "Row1",       "Row2",   "Row7",
      "Param",        "[X]",       "[Y]",      "M",          "*",      "-",
      "FFFF",         "7FFFFFFF",  "Window3",  "Result2",    "Slope5", "Checksum",
      "0 0 1 1 0 0 ", "B64 1 9 4", "////",     "Errorcode"};
  // Each input has up to 400 parts; with chance one in four a part is a random byte, otherwise a
  // piece of the format. The fixed seed makes each run repeat the same inputs. The checks are only
  // that the point count stays within kMaxCurvePoints and that Ok agrees with an empty state text.
  std::mt19937 random(1601);
  std::uniform_int_distribution<int> length(0, 400);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> coin(0, 3);
  for (int round = 0; round < 1500; ++round) {
    std::string bytes;
    const int parts = length(random);
    for (int k = 0; k < parts; ++k) {
      if (coin(random) == 0) {
        bytes += static_cast<char>(byte(random));
      } else {
        bytes += pieces[pick(random)];
      }
    }
    TIniStore store;
    store.LoadFromText(bytes);
    const TProtocolData d = LoadProtocol(store);
    EXPECT_LE(d.Points.size(), static_cast<std::size_t>(kMaxCurvePoints));
    EXPECT_EQ(d.State.Ok(), LoadStateText(d.State).isEmpty());
  }
}

}  // namespace
