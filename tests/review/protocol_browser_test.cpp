/*
 * Tests TProtocolBrowser by copying protocol files from the test data folder into a temporary
 * folder, optionally editing and resealing them, listing them and then reading the results back
 * from the browser's view, items and grid and from the shared TChartData. The fixture builds the
 * browser on chart_ with a compare callback that reads compare_ each time it is asked, so a test
 * sets compare_ before ShowDataFiles to change which protocols are bundled. The constructor
 * switches the value format to comma decimals with three places, and the destructor restores the
 * previous format, so expected texts such as "19,900 mm" depend on it. Most tests go through Show,
 * which lists the files and selects the first one before the view is inspected.
 */
#include "review/protocol_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/ini_store.h"
#include "common/text_utils.h"
#include "platform/log_message.h"
#include "protocols/protocol_checksum.h"
#include "protocols/value_text.h"
#include "support/temp_folder.h"

namespace {

// Collects every logged text whatever its level, so a test can search for a trace entry while a
// TScopedLogTarget routes logging here.
class TTraceLog : public ILogTarget {
 public:
  // emplace_back builds a std::string from the view, so the stored lines stay valid after the
  // caller's buffer is gone.
  void Write(int, std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Format 0 rows, 20 pairs each: raw X = k, raw Y = k mod 2048 for k = 1..N.
void WriteCurve(TIniStore& store, int points) {
  // Erasing the section first drops every row the source file had, so only the generated points
  // remain in the curve.
  store.EraseSection("CHART");
  store.WriteString("CHART", "UnitX", "mm");
  store.WriteString("CHART", "UnitY", "kN");
  // The last field is the point count; the grid and reference-point checks below expect a raw
  // value k to read back as k / 100 with these parameters.
  store.WriteString(
      "CHART", "Param",
      "0.000000 0.000000 0.010000 0.010000 0.000000 0.000000 " + std::to_string(points));
  std::string row;
  int rowNumber = 0;
  for (int k = 1; k <= points; ++k) {
    // X takes four upper-case hex digits and Y three; k % 2048 keeps Y at most 0x7FF. For example,
    // k = 26 adds "001A 01A".
    row += (row.empty() ? "" : " ") + IntToHexText(static_cast<uint32_t>(k), 4, kHexUpper) + ' ' +
           IntToHexText(static_cast<uint32_t>(k % 2048), 3, kHexUpper);
    // A row is written after every 20 pairs and after the last point, so 50 points give Row1 and
    // Row2 with 20 pairs each and Row3 with 10.
    if (k % 20 == 0 || k == points) {
      store.WriteString("CHART", "Row" + std::to_string(++rowNumber), row);
      row.clear();
    }
  }
}

class ProtocolBrowserTest : public ::testing::Test {
 protected:
  ProtocolBrowserTest()
      : saved_(ValueTextFormat()), browser_(chart_, {[this] { return compare_; }, {}}) {
    SetDisplayFormat(',', 3, -1);
    // Marks the browser as showing; the live-mode test turns this off to reach the ShowLive path
    // of ShowDataFile.
    browser_.SetShowing(true);
  }
  // Restores the format taken before construction, so other tests see the format they expect.
  ~ProtocolBrowserTest() override { SetValueTextFormat(saved_); }

  // A protocol of the data folder as File in the temporary folder, changed
  // by Edit and sealed as a writer seals it (when it has a checksum).
  std::string Write(const std::string& source, const std::string& file,
                    const std::function<void(TIniStore&)>& edit = {}) {
    TIniStore store;
    // A missing or unreadable source file fails the test here, but the path is still returned so
    // later checks report the damage.
    EXPECT_TRUE(store.LoadFromFile(std::string(TRIVALON_TEST_DATA) + "/" + source));
    if (edit) {
      edit(store);
    }
    // The checksum is computed after the edit, so edited files still count as unchanged; the
    // changed-protocol test edits after writing to get a mismatch.
    if (store.SectionExists("SECURITY")) {
      store.WriteInteger("SECURITY", "Checksum", ProtocolChecksum(store));
    }
    // The same name maps to the same path, so the loop tests overwrite one file per case and
    // reshow it.
    const std::string path = temp_.File(file);
    EXPECT_TRUE(store.SaveToFile(path));
    return path;
  }

  static std::function<void(TIniStore&)> Set(const std::string& section, const std::string& key,
                                             const std::string& value) {
    // Captures by value, so the returned edit stays valid after the temporary argument strings are
    // gone.
    return [=](TIniStore& store) { store.WriteString(section, key, value); };
  }

  // Lists the files and shows the first of them.
  const TBrowserView& Show(const std::vector<std::string>& files) {
    EXPECT_TRUE(browser_.ShowDataFiles(files));
    browser_.SelectItem(0);
    return browser_.View();
  }

  TValueTextFormat saved_;
  TTempFolder temp_;
  TChartData chart_;
  int compare_ = 0;
  // Declared last, so it is destroyed before chart_ and compare_, which it refers to.
  TProtocolBrowser browser_;
};

TEST_F(ProtocolBrowserTest, ErrorcodeListsItsReadFailuresAndTheRestIsShown) {
  TTraceLog log;
  TScopedLogTarget scope(&log);
  const TBrowserView& view = Show({Write("errorcode.txt", "a.txt")});

  // ShowDataFiles writes its own name as a trace line, and the test requires that exact line in
  // the log.
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "TBrowserForm.ShowDataFiles"),
            log.lines.end());
  // 0x802 has bits 1 and 11 set, which matches the two read-failure hints below.
  EXPECT_EQ(view.ErrorCode, "0x00000802");
  EXPECT_EQ(view.ErrorImage, kImageNIO);
  EXPECT_EQ(view.ErrorHints,
            QStringList({"Fensterdefinition für Fenster 1 konnte nicht gelesen werden",
                         "Fensterergebnis für Fenster 1 konnte nicht gelesen werden"}));
  EXPECT_EQ(view.Checksum, "In Ordnung");
  EXPECT_EQ(view.ChecksumImage, kImageIO);
  EXPECT_EQ(view.Creator, "V6.1.0.12");
  EXPECT_EQ(view.Status[0], "Messprotokoll 1 von 1");
  EXPECT_EQ(view.Status[1], "Fensterwerte vorhanden");
  // The internal and transferred counts match the five points of the curve; 8000 is the count the
  // file requests.
  EXPECT_EQ(view.Status[2],
            "5 Messwerte intern. 8000 Messwerte angefordert. 5 Messwerte übertragen");
  EXPECT_EQ(view.CurveValues[0], "19,900 mm");
  EXPECT_EQ(view.CurveValues[7], "8,200 kN");

  // The curve in series 0 in the NIO colour, window 2 on the chart and on
  // its tab.
  ASSERT_EQ(chart_.SeriesCount(), 1);
  ASSERT_EQ(chart_.Series(0).Points.size(), 5u);
  EXPECT_EQ(chart_.Series(0).Points[4], (TCurvePoint{5.0, 5.0}));
  EXPECT_EQ(chart_.Series(0).Color, chart_.BadColor());
  EXPECT_EQ(chart_.Window(2).Kind, 1);
  // Tab indices start at 0 and windows at 1, so tab 1 shows window 2.
  EXPECT_EQ(view.WindowTabCaptions[1], "2 (D)");
  EXPECT_EQ(view.WindowTabImages[1], kImageNIO);
  // Window 1's tab has no image, even though window 1 has read failures.
  EXPECT_EQ(view.WindowTabImages[0], kImageNone);
  EXPECT_EQ(view.Windows[1].Caption, "Fenster 2 Durchlauf");
  EXPECT_EQ(view.Windows[1].Values[0], "8,100 mm");
  EXPECT_EQ(view.Windows[1].Values[1], "2,000 kN");
}

TEST_F(ProtocolBrowserTest, ErrorHintsFollowTheBitsOfTheCode) {
  const struct {
    const char* Code;
    QStringList Hints;
  } cases[] = {
      {"0", {"Messung in Ordnung"}},
      {"-1", {"Ungültige Messung"}},
      {"1", {"Programmname konnte nicht gelesen werden"}},
      {"1048576", {"Fensterergebnis für Fenster 10 konnte nicht gelesen werden"}},
      {"65011712",  // bits 21..25
       {"Zoomeinstellung konnte nicht gelesen werden", "Einheiten konnten nicht gelesen werden",
        "Kurvenergebnisse konnten nicht gelesen werden",
        "Kurvenparameter konnten nicht gelesen werden",
        "Kurvenwerte konnten nicht (vollständig) gelesen werden"}},
  };
  for (const auto& c : cases) {
    const TBrowserView& view =
        Show({Write("errorcode.txt", "a.txt", Set("BASIC", "Errorcode", c.Code))});
    EXPECT_EQ(view.ErrorHints, c.Hints) << c.Code;
    // Only code 0 gets the IO image, while -1 and every code with bits set get NIO. Note that
    // 1048576 is 1 << 20, a single bit.
    EXPECT_EQ(view.ErrorImage, std::string(c.Code) == "0" ? kImageIO : kImageNIO) << c.Code;
  }
}

TEST_F(ProtocolBrowserTest, WithoutErrorcodeChecksumOrCurveTheyShowAsNotPresent) {
  // This file has no Errorcode, SECURITY checksum or curve, so each of these fields shows the
  // "Nicht vorhanden" state.
  const TBrowserView& view = Show({Write("no_errorcode.txt", "b.txt")});
  EXPECT_EQ(view.ErrorCode, "Nicht vorhanden");
  EXPECT_EQ(view.ErrorImage, kImageAbsent);
  EXPECT_TRUE(view.ErrorHints.isEmpty());
  EXPECT_EQ(view.Checksum, "Nicht vorhanden");
  EXPECT_EQ(view.ChecksumImage, kImageAbsent);
  EXPECT_EQ(view.Creator, "---");
  EXPECT_EQ(view.Status[1], "Fensterwerte nicht gespeichert");
  EXPECT_EQ(view.Status[2], "Keine Messkurve aufgezeichnet.");
  EXPECT_EQ(view.PluginResult, "Nicht vorhanden");
  EXPECT_EQ(view.PluginImage, kImageAbsent);
  EXPECT_FALSE(view.PluginPageVisible);
  EXPECT_FALSE(view.NumericPageVisible);
  EXPECT_FALSE(view.SwitchPageVisible);
  // The grid keeps 100 rows even when there is no curve at all.
  EXPECT_EQ(browser_.GridRowCount(), 100);
  EXPECT_TRUE(chart_.Series(0).Points.empty());
  // Nothing missing here is damage.
  EXPECT_TRUE(browser_.Items()[0].ToolTip.isEmpty());
  EXPECT_EQ(browser_.Items()[0].Columns[kColumnResult], "IO");
}

TEST_F(ProtocolBrowserTest, ResultTwoIsAPluginVerdictWithItsPage) {
  const TBrowserView& view = Show({Write("plugin_result.txt", "c.txt")});
  // The list item takes the total verdict, which is NIO because the plug-in failed.
  EXPECT_EQ(browser_.Items()[0].Image, kImageNIO);
  EXPECT_EQ(view.TotalResult, "NIO");
  EXPECT_EQ(view.TotalImage, kImageNIO);
  EXPECT_EQ(view.InstrumentResult, "IO");
  EXPECT_EQ(view.InstrumentImage, kImageIO);
  EXPECT_EQ(view.PluginResult, "NIO");
  EXPECT_EQ(view.PluginImage, kImageNIO);

  ASSERT_TRUE(view.PluginPageVisible);
  ASSERT_EQ(view.PluginTabs.size(), 1u);
  const TPluginTab& tab = view.PluginTabs[0];
  EXPECT_EQ(tab.Caption, "Prüfung A");
  EXPECT_EQ(tab.Image, kImageNIO);
  const std::pair<QString, QString> values[] = {
      {"42", "Anzahl"}, {"1,500 mm", "Abstand links"}, {"gut", "Urteil"}, {"", "Leer"}, {}, {}};
  // The tab's values and the plug-in page's rows are compared slot by slot against the same six
  // pairs.
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(tab.Values[k].Text, values[k].first) << k;
    EXPECT_EQ(tab.Values[k].Caption, values[k].second) << k;
    EXPECT_EQ(view.PluginPage[k].Label, values[k].second) << k;
    EXPECT_EQ(view.PluginPage[k].Value1, values[k].first) << k;
  }
  EXPECT_EQ(chart_.Polylines(), std::vector<std::string>{"1 12 0 1.0 1.0 2.0 2.0"});

  // The Block window's page: result, "Blockwert" (the maximum pair), entry.
  const auto& page = view.WindowPage;
  EXPECT_EQ(view.WindowPageCaption, "Fenster 1 Block");
  EXPECT_EQ(page[0].Label, "Ergebnis");
  EXPECT_EQ(page[0].Value1, "IO");
  EXPECT_EQ(page[1].Label, "Blockwert (X/Y)");
  EXPECT_EQ(page[1].Value1, "20,500 mm");
  EXPECT_EQ(page[1].Value2, "9,000 kN");
  EXPECT_EQ(page[2].Label, "Eintritt (X/Y)");
  EXPECT_FALSE(page[3].Visible);
  EXPECT_FALSE(page[4].Visible);
}

TEST_F(ProtocolBrowserTest, PointsGridHoldsEveryPointAndAtLeastAHundredRows) {
  const struct {
    int Points;
    int Rows;
  } cases[] = {{3000, 3001}, {50, 100}};
  for (const auto& c : cases) {
    // Replaces the curve of errorcode.txt with the generated one; the file is resealed, so the
    // checksum still holds.
    Show({Write("errorcode.txt", "a.txt", [&](TIniStore& s) { WriteCurve(s, c.Points); })});
    // The row count is the number of points plus one, with a minimum of 100. So 3000 points give
    // 3001 rows, and 50 points give 100 rows.
    EXPECT_EQ(browser_.GridRowCount(), c.Rows) << c.Points;
    // Row n holds point n, with its number in column 0.
    EXPECT_EQ(browser_.GridCell(c.Points, 0), QString::number(c.Points));
    EXPECT_EQ(browser_.GridCell(c.Points, 1), ValueText("mm", kAxisX, c.Points / 100.0));
    // The row after the last point is empty; for 50 points it is one of the padding rows.
    EXPECT_TRUE(browser_.GridCell(c.Points + 1, 1).isEmpty());
    EXPECT_EQ(browser_.View().Status[2],
              QStringLiteral("%1 Messwerte intern. 8000 Messwerte angefordert. %1 Messwerte "
                             "übertragen")
                  .arg(c.Points));
    // Row 1 is selected and its values are the reference point.
    EXPECT_EQ(browser_.GridSelectedRow(), 1);
    // Row 1 holds raw values 1 and 1, which read back as 0.01 and 0.01.
    EXPECT_EQ(chart_.ReferencePoint(), (TCurvePoint{0.01, 0.01}));
  }
}

TEST_F(ProtocolBrowserTest, SlopeUnitIsLeftOutWhenBothAxesShareTheirUnit) {
  const struct {
    const char* UnitY;
    const char* Slope;
    const char* Difference;
  } cases[] = {{"mm", "0,500", "0,250 mm"}, {"kN", "0,500 kN/mm", "0,250 kN"}};
  for (const auto& c : cases) {
    const TBrowserView& view =
        Show({Write("gradient_switch.txt", "d.txt", Set("BASIC", "UnitY", c.UnitY))});
    EXPECT_EQ(view.Windows[2].Caption, "Fenster 3 Gradient");
    EXPECT_EQ(view.Windows[2].Values[8], c.Slope);
    // Window 4's value 8 is a difference in the Y unit, so it follows UnitY in both cases.
    EXPECT_EQ(view.Windows[3].Values[8], c.Difference);
  }
  // The Gradient page names its characteristic value.
  browser_.SelectWindowTab(2);
  const auto& page = browser_.View().WindowPage;
  EXPECT_EQ(chart_.ActiveWindow(), 3);
  EXPECT_EQ(page[3].Label, "Steigung");
  EXPECT_EQ(page[3].Value1, "0,500 kN/mm");
  EXPECT_FALSE(page[3].TwoValues);
  EXPECT_FALSE(page[4].Visible);
  // A switching edge shows its number, not a position.
  browser_.SelectWindowTab(6);
  EXPECT_EQ(browser_.View().WindowPage[2].Label, "Nummer");
  EXPECT_EQ(browser_.View().WindowPage[2].Value1, "3");
  EXPECT_EQ(browser_.View().WindowTabCaptions[6], "7 (+)");
}

TEST_F(ProtocolBrowserTest, NumericValuesPairByPositionOrWithTheNonZeroCodes) {
  // "Value4" has a value for every code, "Value5" only for the non-zero ones.
  const TBrowserView& view = Show({Write("gradient_switch.txt", "d.txt")});
  ASSERT_TRUE(view.NumericPageVisible);
  const std::array<QString, 2> expected[] = {
      {"X-Maximum (X)", "1,500 mm"},      {"X-Maximum (Y)", "2,500 mm"},
      {"Letzter Wert (X)", "3,500 mm"},   {"Letzter Wert (Y)", "4,500 mm"},
      {"Kraft-Weg-Ratio", "6,500 mm/mm"},
  };
  for (std::size_t row = 0; row < kNumericRows; ++row) {
    // Every row past the five expected ones must be an empty pair.
    const std::array<QString, 2> want =
        row < std::size(expected) ? expected[row] : std::array<QString, 2>{};
    EXPECT_EQ(view.NumericRows[row], want) << row;
  }
}

TEST_F(ProtocolBrowserTest, SwitchIndicatorsAndSlopes) {
  const TBrowserView& view = Show({Write("gradient_switch.txt", "d.txt")});
  ASSERT_TRUE(view.SwitchPageVisible);
  // "Result" 1 0 0 1 0 0 0 0 0 0 0 0 0 2 -1, "Result2" 0 1 (the third is
  // missing): out of range and missing show "not present".
  const int expected[kSwitchIndicators] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 1, 2};
  for (int i = 0; i < kSwitchIndicators; ++i) {
    EXPECT_EQ(view.SwitchImages[static_cast<std::size_t>(i)], expected[i]) << i;
  }
  EXPECT_EQ(chart_.Slopes()[0], (SlopeMark{1, 2.5, 1.5}));
  EXPECT_EQ(chart_.Slopes()[1], (SlopeMark{2, 3.5, 0.5}));
  // There are only two slopes, so the third mark stays default-constructed.
  EXPECT_EQ(chart_.Slopes()[2], SlopeMark{});
}

TEST_F(ProtocolBrowserTest, SortingTwiceByAColumnReversesIt) {
  const auto item = [&](const char* file, const char* time, const char* device,
                        const char* component) {
    // Every item starts from the same file and differs only in time, device and component.
    return Write("no_errorcode.txt", file, [=](TIniStore& s) {
      s.WriteString("BASIC", "Time", time);
      s.WriteString("BASIC", "Device", device);
      s.WriteString("BASIC", "Component", component);
    });
  };
  // The times are 300, 100 and 200 above a common base, so loading in time order lists files 2, 3
  // and 1, whose devices are 100, 10 and 9.
  const std::vector<std::string> files = {item("1.txt", "1400000300", "9", "b"),
                                          item("2.txt", "1400000100", "100", "A"),
                                          item("3.txt", "1400000200", "10", "c")};
  ASSERT_TRUE(browser_.ShowDataFiles(files));
  const auto order = [&](int column) {
    std::string text;
    for (const TBrowserItem& i : browser_.Items()) {
      text += i.Columns[static_cast<std::size_t>(column)].toStdString() + ' ';
    }
    return text;
  };
  // Loading sorts by date.
  EXPECT_EQ(order(kColumnDevice), "100 10 9 ");
  EXPECT_EQ(browser_.ColumnImage(kColumnTime), kImageSortUp);

  const struct {
    int Column;
    const char* Up;
    const char* Down;
  } cases[] = {{kColumnDevice, "9 10 100 ", "100 10 9 "},
               {kColumnComponent, "A b c ", "c b A "},
               {kColumnTime, "100 10 9 ", "9 10 100 "}};
  for (const auto& c : cases) {
    // The time column's text is not compared; the device column shows its order instead.
    const int shown = c.Column == kColumnTime ? kColumnDevice : c.Column;
    // Sorting by another column first makes the next click on c.Column start ascending. A second
    // click on the same column then reverses it, and only the sorted column carries an arrow.
    browser_.SortByColumn(kColumnResult);  // any other column first
    browser_.SortByColumn(c.Column);
    EXPECT_EQ(order(shown), c.Up) << c.Column;
    EXPECT_EQ(browser_.ColumnImage(c.Column), kImageSortUp);
    EXPECT_EQ(browser_.ColumnImage(kColumnResult), kImageNone);
    browser_.SortByColumn(c.Column);
    EXPECT_EQ(order(shown), c.Down) << c.Column;
    EXPECT_EQ(browser_.ColumnImage(c.Column), kImageSortDown);
  }
}

TEST_F(ProtocolBrowserTest, ChangedProtocolIsShownCompletelyWithItsCheck) {
  const std::string file = Write("errorcode.txt", "a.txt");
  TIniStore store;
  ASSERT_TRUE(store.LoadFromFile(file));
  // The file is edited after Write sealed it, so the stored checksum no longer matches.
  store.WriteString("BASIC", "Remark", "Nachgebessert");
  ASSERT_TRUE(store.SaveToFile(file));

  const TBrowserView& view = Show({file});
  EXPECT_EQ(view.Checksum, "Datei wurde geändert!");
  EXPECT_EQ(view.ChecksumImage, kImageNIO);
  // A changed file is still read completely: its remark, curve and error code all appear.
  EXPECT_EQ(browser_.Items()[0].Columns[kColumnRemark], "Nachgebessert");
  EXPECT_TRUE(browser_.Items()[0].ToolTip.contains("Datei wurde geändert!"));
  EXPECT_EQ(chart_.Series(0).Points.size(), 5u);
  EXPECT_EQ(view.ErrorCode, "0x00000802");
}

TEST_F(ProtocolBrowserTest, UnreadableFileIsListedAndShowingItEmptiesThePages) {
  const std::string good = Write("errorcode.txt", "a.txt");
  const std::string unreadable = temp_.File("folder.txt");
  // A directory under a file name cannot be read as a protocol.
  std::filesystem::create_directory(unreadable);
  const std::string foreign = temp_.File("foreign.txt");
  // A file without the protocol sections is left out of the list entirely.
  ASSERT_TRUE(WriteFileBytes(foreign, "[OTHER]\r\nKey=1\r\n"));

  ASSERT_TRUE(browser_.ShowDataFiles({good, unreadable, foreign}));
  // Not a protocol stays out; the unreadable file sorts first (no time).
  ASSERT_EQ(browser_.ItemCount(), 2);
  const TBrowserItem& row = browser_.Items()[0];
  EXPECT_TRUE(row.Unreadable);
  EXPECT_EQ(row.Image, kImageAbsent);
  EXPECT_EQ(row.Columns[kColumnResult], "Fehler");
  EXPECT_EQ(row.Columns[kColumnRemark], "Datei nicht lesbar");

  // Showing a readable protocol first proves that selecting the unreadable one afterwards empties
  // the chart, the window kinds and the pages.
  browser_.SelectItem(1);
  ASSERT_EQ(chart_.Series(0).Points.size(), 5u);
  browser_.SelectItem(0);
  const TBrowserView& view = browser_.View();
  EXPECT_TRUE(chart_.Series(0).Points.empty());
  EXPECT_EQ(chart_.Window(2).Kind, 0);
  EXPECT_TRUE(view.TotalResult.isEmpty());
  EXPECT_TRUE(view.ErrorCode.isEmpty());
  EXPECT_TRUE(view.CurveValues[0].isEmpty());
  EXPECT_EQ(view.Status[2], "Datei nicht lesbar");
}

TEST_F(ProtocolBrowserTest, BundleTakesTheSameComponentOrEverythingWithCompare) {
  const auto component = [](const char* name) { return Set("BASIC", "Component", name); };
  const std::string broken = temp_.File("broken.txt");
  std::filesystem::create_directory(broken);
  const std::vector<std::string> files = {
      Write("errorcode.txt", "a1.txt"),  // Welle A, NIO, 5 points, shown
      Write("plugin_result.txt", "a2.txt", Set("BASIC", "Time", "1400000001")),  // Welle A, 1
      Write("gradient_switch.txt", "b.txt", component("Welle B")),               // 1 point
      broken,
  };
  const struct {
    int Compare;
    int Series;
  } cases[] = {{0, 2}, {1, 3}};
  for (const auto& c : cases) {
    compare_ = c.Compare;
    ASSERT_TRUE(browser_.ShowDataFiles(files));
    // Loading sorts by time, so the index of a1 is looked up rather than assumed.
    const int selected = static_cast<int>(
        std::find_if(browser_.Items().begin(), browser_.Items().end(),
                     [&](const TBrowserItem& i) { return i.FileName == files[0]; }) -
        browser_.Items().begin());
    browser_.SelectItem(selected);
    browser_.SetBundle(true);
    // While bundling, the list is disabled, so the selection cannot change under the bundle.
    EXPECT_FALSE(browser_.ListEnabled());
    ASSERT_EQ(chart_.SeriesCount(), c.Series) << c.Compare;
    // The selected protocol comes last and fills the pages.
    EXPECT_EQ(chart_.Series(c.Series - 1).Points.size(), 5u);
    // Tag 1 marks the selected protocol's series; the other series each hold one point.
    EXPECT_EQ(chart_.Series(c.Series - 1).Tag, 1);
    EXPECT_EQ(browser_.View().ErrorCode, "0x00000802");
    for (int s = 0; s + 1 < c.Series; ++s) {
      EXPECT_EQ(chart_.Series(s).Points.size(), 1u) << s;
    }

    // Ending the bundle leaves only the selected protocol on the chart.
    browser_.SetBundle(false);
    EXPECT_TRUE(browser_.ListEnabled());
    ASSERT_EQ(chart_.SeriesCount(), 1);
    EXPECT_EQ(chart_.Series(0).Points.size(), 5u);
  }
}

TEST_F(ProtocolBrowserTest, LiveProtocolJoinsTheBundleOfItsComponentOnly) {
  ASSERT_TRUE(browser_.ShowDataFiles({Write("errorcode.txt", "a1.txt")}));
  browser_.SelectItem(0);
  browser_.SetBundle(true);
  ASSERT_EQ(chart_.SeriesCount(), 1);

  // a2 has the bundled component, so it joins as a second series and becomes the shown and
  // selected item.
  EXPECT_EQ(browser_.ShowDataFile(Write("plugin_result.txt", "a2.txt")),
            TShowFileAction::SelectShown);
  EXPECT_TRUE(browser_.Bundle());
  ASSERT_EQ(chart_.SeriesCount(), 2);
  EXPECT_EQ(chart_.Series(1).Points.size(), 1u);
  EXPECT_EQ(browser_.SelectedIndex(), browser_.ShownIndex());
  EXPECT_EQ(browser_.View().PluginTabs.size(), 1u);

  // A protocol of another component ends the bundle and is shown alone, here with its switch page.
  EXPECT_EQ(browser_.ShowDataFile(
                Write("gradient_switch.txt", "b.txt", Set("BASIC", "Component", "Welle B"))),
            TShowFileAction::SelectShown);
  EXPECT_FALSE(browser_.Bundle());
  ASSERT_EQ(chart_.SeriesCount(), 1);
  EXPECT_TRUE(browser_.View().SwitchPageVisible);
}

TEST_F(ProtocolBrowserTest, LiveProtocolsWaitAfterCloseUntilClearShowStatus) {
  TTraceLog log;
  TScopedLogTarget scope(&log);
  // A browser that is not showing takes new files in live mode.
  browser_.SetShowing(false);
  const std::string file = Write("errorcode.txt", "a.txt");

  EXPECT_EQ(browser_.ShowDataFile(file), TShowFileAction::ShowLive);
  EXPECT_TRUE(browser_.Live());
  EXPECT_EQ(browser_.SelectedIndex(), 0);
  // TitleTick alternates between two titles: the second call differs from the first, and the third
  // equals the first again.
  const QString first = browser_.TitleTick();
  EXPECT_NE(browser_.TitleTick(), first);
  EXPECT_EQ(browser_.TitleTick(), first);

  // After closing, new files are refused and not listed until ClearShowStatus is called.
  browser_.CloseClick();
  browser_.WindowClosed();
  EXPECT_EQ(browser_.ShowDataFile(file), TShowFileAction::None);
  EXPECT_EQ(browser_.ItemCount(), 0);
  browser_.ClearShowStatus();
  EXPECT_EQ(browser_.ShowDataFile(file), TShowFileAction::ShowLive);
  EXPECT_EQ(browser_.ItemCount(), 1);

  // The modal way ends live mode: the title stays still.
  ASSERT_TRUE(browser_.ShowDataFiles({file}));
  EXPECT_FALSE(browser_.Live());
  EXPECT_EQ(browser_.TitleTick(), "Messprotokolle");
  EXPECT_EQ(browser_.TitleTick(), "Messprotokolle");

  // Both ShowDataFile with its path and ClearShowStatus must have left trace lines.
  const std::vector<std::string> traces = {"TBrowserForm.ShowDataFile: " + file,
                                           "TBrowserForm.ClearShowStatus"};
  for (const std::string& trace : traces) {
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), trace), log.lines.end()) << trace;
  }
}

TEST_F(ProtocolBrowserTest, ChangeHandlerAndToolsKeepBoxesAndEditsWithTheModel) {
  Show({Write("errorcode.txt", "a.txt")});
  browser_.GridRowClick(3);
  // A single click copies row 3's X and Y cells into the reference values without turning on the
  // crosshair.
  EXPECT_EQ(browser_.CursorView().ReferenceX, browser_.GridCell(3, 1));
  EXPECT_EQ(browser_.CursorView().ReferenceY, browser_.GridCell(3, 2));
  EXPECT_EQ(browser_.CursorView().DistanceX, "3,000 mm");  // cursor still at 0
  EXPECT_FALSE(browser_.CrosshairBox());
  // A double click turns on the chart's crosshair, and the browser's box follows it.
  browser_.GridRowDoubleClick(2);
  EXPECT_TRUE(chart_.Crosshair());
  EXPECT_TRUE(browser_.CrosshairBox());

  // The model's zoom mode moves the box (a zoom by the mouse, say).
  chart_.SetZoomMode(kZoomCurves);
  // ApplyChanges makes the model report its zoom mode, and the browser moves its box to match.
  chart_.ApplyChanges();
  EXPECT_EQ(browser_.ZoomBox(), kZoomCurves);

  // Each tool and style is checked on the chart afterwards, so Reset below can be seen undoing all
  // of them.
  browser_.SetZoomTool();
  EXPECT_EQ(chart_.Mode(), 1);
  // Changing the line style redraws the series without lines but keeps its five points.
  browser_.SetLineStyle(TLineStyle::Marks);
  ASSERT_EQ(chart_.SeriesCount(), 1);
  EXPECT_FALSE(chart_.Series(0).Line);
  EXPECT_EQ(chart_.Series(0).Points.size(), 5u);

  // Reset clears the tool, crosshair and zoom and returns to line style, in both the browser boxes
  // and the chart.
  browser_.Reset();
  EXPECT_EQ(chart_.Mode(), 3);
  EXPECT_FALSE(browser_.ZoomTool());
  EXPECT_FALSE(chart_.Crosshair());
  EXPECT_FALSE(browser_.CrosshairBox());
  EXPECT_EQ(browser_.ZoomBox(), kZoomInstrument);
  EXPECT_EQ(chart_.ZoomMode(), kZoomInstrument);
  EXPECT_EQ(browser_.LineStyle(), TLineStyle::Line);
  ASSERT_EQ(chart_.SeriesCount(), 1);
  EXPECT_TRUE(chart_.Series(0).Line);
  EXPECT_EQ(chart_.Series(0).Points.size(), 5u);
}

// Records which files an output receives. Prepare answers with the configured all flag and
// confirmation, and Finish counts how often a run ended.
class TFakeOutput : public IProtocolOutput {
 public:
  bool Prepare(bool& all) override {
    all = all_;
    return confirm_;
  }
  bool Process(const std::string& fileName) override {
    done.push_back(fileName);
    return true;
  }
  void Finish() override { ++finished; }
  bool all_ = false;
  bool confirm_ = true;
  std::vector<std::string> done;
  int finished = 0;
};

TEST_F(ProtocolBrowserTest, OutputTakesTheSelectionOrAllAndStopsWhenAsked) {
  const std::vector<std::string> files = {
      Write("no_errorcode.txt", "1.txt", Set("BASIC", "Time", "1")),
      Write("no_errorcode.txt", "2.txt", Set("BASIC", "Time", "2")),
      Write("no_errorcode.txt", "3.txt", Set("BASIC", "Time", "3"))};
  ASSERT_TRUE(browser_.ShowDataFiles(files));
  TFakeOutput output;
  // The selection is processed in the order given, so indices 2 then 0 give files[2] then
  // files[0]; the times 1, 2 and 3 keep the items in file order.
  EXPECT_TRUE(browser_.RunOutput(output, {2, 0}, {}, {}));
  EXPECT_EQ(output.done, (std::vector<std::string>{files[2], files[0]}));

  output.done.clear();
  output.all_ = true;
  int calls = 0;
  // "Abbrechen" after the second file.
  EXPECT_TRUE(browser_.RunOutput(output, {}, {}, [&] { return ++calls < 2; }));
  EXPECT_EQ(output.done, (std::vector<std::string>{files[0], files[1]}));
  // Finish ran for both runs, including the one that was stopped.
  EXPECT_EQ(output.finished, 2);

  output.confirm_ = false;
  output.done.clear();
  // When Prepare declines, RunOutput returns false, processes nothing and does not call Finish, so
  // the count stays at 2.
  EXPECT_FALSE(browser_.RunOutput(output, {0}, {}, {}));
  EXPECT_TRUE(output.done.empty());
  EXPECT_EQ(output.finished, 2);
}

}  // namespace
