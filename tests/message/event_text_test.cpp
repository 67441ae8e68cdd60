#include "message/event_text.h"

#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/ansi.h"
#include "message/event_file.h"
#include "message_helpers.h"
#include "support/temp_folder.h"

namespace {

const std::string kDashes = std::string(kEventSeparatorLength, '-');

struct TDisplayCase {
  const char* name;
  std::string text;
  std::string display;
};

std::string Fields(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    text += "f" + std::to_string(i) + (i < to ? "\t" : "");
  }
  return text;
}

}  // namespace

TEST(EventTextTest, ThreeExportEventsGiveThreeBlocks) {
  TTempFolder folder;
  const QString path = QString::fromStdString(folder.Path().string());
  ASSERT_TRUE(WriteExportEvents(path, SampleExportEvents()));
  const std::optional<std::string> text = TEventFile(path).Read();
  ASSERT_TRUE(text.has_value());

  const std::string golden = ReadFileBytes(TRIVALON_TEST_DATA "/three_events.txt");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(AnsiToUtf8(EventDisplayText(*text)), golden);
}

TEST(EventTextTest, FollowsTheFieldCounterAcrossRecords) {
  const std::vector<TDisplayCase> cases = {
      {"one record has no dashed line",
       "\x02"
       "a\tb\tc\x03",
       "a    b    c\n\n"},
      // The second record starts with the counter where the first left it
      // (at 3), so its breaks fall after its 3rd and 5th field.
      {"the counter is not reset per record",
       "\x02" + Fields(0, 3) +
           "\x03\x02"
           "g0\tg1\tg2\tg3\tg4\tg5\x03",
       "f0    f1    f2    f3\n" + kDashes + "\ng0    g1    g2    \ng3    g4    \ng5\n\n"},
      // After its 7th step the counter restarts at -1, so the next break
      // comes seven fields later, not six.
      {"the counter wraps to -1", "\x02" + Fields(0, 15) + "\x03",
       "f0    f1    f2    f3    f4    f5    \nf6    f7    \n"
       "f8    f9    f10    f11    f12    f13    f14    \nf15\n\n"},
      {"a last record without ETX is shown to its end",
       "\x02"
       "a\tb\x03\x02"
       "c\td",
       "a    b\n" + kDashes + "\nc    d\n\n"},
      {"bytes after the last ETX are not shown",
       "\x02"
       "a\tb\x03\r\n",
       "a    b\n\n"},
      {"an empty file gives an empty list", "", "\n\n"},
      {"a record without fields", "\x02\x03", "\n\n"},
  };
  for (const TDisplayCase& c : cases) {
    EXPECT_EQ(EventDisplayText(c.text), c.display) << c.name;
  }
}

TEST(EventTextTest, ProgressRisesToTheLastRecord) {
  std::string text;
  for (const TExportEvent& event : SampleExportEvents()) {
    text += EventRecord(ExportEventFields(event));
  }
  std::vector<int> seen;
  const std::string display = EventDisplayText(text, [&](int percent) { seen.push_back(percent); });
  EXPECT_EQ(display, EventDisplayText(text));
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_GE(seen[i], 0);
    EXPECT_LE(seen[i], 100);
    if (i > 0) {
      EXPECT_GE(seen[i], seen[i - 1]);
    }
  }
  // The last ETX is the last byte of the file.
  EXPECT_EQ(seen.back(), static_cast<int>((text.size() - 1) * 100 / text.size()));
  EXPECT_LT(seen.front(), seen.back());
}

namespace {

// The list as it was built before it ran in linear time: every step looks
// for the next TAB and ETX afresh. Kept as the measure of "same output".
std::string ReferenceDisplayText(std::string_view text, std::vector<int>* progress) {
  constexpr auto npos = std::string_view::npos;
  std::string out;
  const std::size_t lastEtx = text.rfind(kEventEtx);
  std::size_t pos = 1;
  int counter = 0;
  while (pos < text.size()) {
    const std::size_t tab = text.find(kEventTab, pos);
    const std::size_t etx = text.find(kEventEtx, pos);
    if (tab == npos) {
      const std::size_t end = (lastEtx != npos && lastEtx >= pos) ? lastEtx : text.size();
      out.append(text.substr(pos, end - pos));
      break;
    }
    if (etx < tab) {
      out.append(text.substr(pos, etx - pos));
      out += "\n" + std::string(kEventSeparatorLength, '-') + "\n";
      pos = etx + 2;
    } else {
      out.append(text.substr(pos, tab - pos));
      pos = tab + 1;
      out.append("    ");
      if (counter == 5 || counter == 7) {
        out.push_back('\n');
      }
      counter = counter == 7 ? -1 : counter + 1;
    }
    if (pos < text.size() && text.find(kEventEtx, pos) != npos) {
      progress->push_back(static_cast<int>(text.find(kEventEtx, pos) * 100 / text.size()));
    }
  }
  return out + "\n\n";
}

}  // namespace

// Whole export events, cut-off and empty records, stray bytes between them:
// the text and every progress step come out as before.
TEST(EventTextTest, SameOutputAsTheFieldByFieldSearch) {
  std::vector<std::string> texts;
  {
    std::string events;
    for (const TExportEvent& event : SampleExportEvents()) {
      events += EventRecord(ExportEventFields(event));
    }
    texts.push_back(events);
    texts.push_back(events.substr(0, events.size() - 7));  // cut while being written
  }
  // Random texts over the bytes that matter.
  std::mt19937 random(20240312);
  const char alphabet[] = {kEventStx, kEventEtx, kEventTab, kEventTab, 'a', 'b', '\r', '\xFC'};
  for (int n = 0; n < 2000; ++n) {
    std::string text(1, kEventStx);
    const std::size_t length = random() % 200;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(alphabet[random() % sizeof(alphabet)]);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    std::vector<int> expectedProgress;
    const std::string expected = ReferenceDisplayText(text, &expectedProgress);
    std::vector<int> progress;
    EXPECT_EQ(EventDisplayText(text, [&](int percent) { progress.push_back(percent); }), expected)
        << ::testing::PrintToString(text);
    EXPECT_EQ(progress, expectedProgress) << ::testing::PrintToString(text);
  }
}

// A plug-in that never wrote an ETX: 5 MB of fields in one record. The list
// is every field in the three-line rhythm, up to the end of the file.
TEST(EventTextTest, AFileWithoutEtxIsShownToItsEnd) {
  TTempFolder folder;
  std::string text(1, kEventStx);
  std::string expected;
  std::size_t field = 0;
  while (text.size() < 5 * 1024 * 1024) {
    const std::string value = "Feld" + std::to_string(field);
    text += value + kEventTab;
    expected += value + "    ";
    // The counter starts at 0 and runs -1..7: breaks after its 5th and 7th step.
    if (field % 9 == 5 || field % 9 == 7) {
      expected += '\n';
    }
    ++field;
  }
  text += "Rest";
  expected += "Rest\n\n";
  ASSERT_TRUE(WriteFileBytes(folder.Path() / kEventFileName, ScrambleEvents(text)));
  const std::optional<std::string> read =
      TEventFile(QString::fromStdString(folder.Path().string())).Read();
  ASSERT_TRUE(read.has_value());

  int steps = 0;
  EXPECT_EQ(EventDisplayText(*read, [&steps](int) { ++steps; }), expected);
  EXPECT_EQ(steps, 0) << "without an ETX there is no progress to show";
}
