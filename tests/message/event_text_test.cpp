#include "message/event_text.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>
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
