/*
 * Checks TValueList, a queue of text items that is filled either from comma text with SetListText
 * or item by item with the ListAppend calls. It is read from the front with ListNext and its typed
 * variants, or taken whole as comma text with TakeListText, which also empties it. Free functions
 * of the same names work on one list shared by the whole program.
 */
#include "common/value_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::literals;

// The loop ends only because each ListNext call removes the front item and lowers Count.
std::vector<std::string> Drain(TValueList& list) {
  std::vector<std::string> items;
  while (list.Count() > 0) {
    items.push_back(list.ListNext());
  }
  return items;
}

// Commas, runs of whitespace and '|' all separate items. Blanks next to a comma add no item, but
// two commas in a row make an empty one. A leading quote groups text until the closing quote, and
// a doubled quote inside the group stands for one quote. A quote in the middle of an item is plain
// text, and after a closing quote a new item starts. An unterminated quote takes the rest of the
// text.
TEST(ValueListTest, ReadsCommaText) {
  const struct {
    std::string_view Text;
    std::vector<std::string> Items;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a,b,c", {"a", "b", "c"}},
      {"a b  c", {"a", "b", "c"}},
      {"a , b", {"a", "b"}},
      {"  a\t\r\nb  ", {"a", "b"}},
      {"\"x y\",z", {"x y", "z"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a\"b", {"a\"b"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"\"unterminated, rest", {"unterminated, rest"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {",a", {"", "a"}},
      {",", {"", ""}},
      {"\"\"", {""}},
      {"a|b|c", {"a", "b", "c"}},
      {"1|\"x|y\"|2", {"1", "x|y", "2"}},
      {"\xE4\xF6\xFC,\xDF", {"\xE4\xF6\xFC", "\xDF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    TValueList list;
    list.SetListText(c.Text);
    EXPECT_EQ(Drain(list), c.Items);
  }
}

// Only items that are empty or that contain a blank, a quote, a comma or '|' are quoted, which is
// why "1.5" goes out bare.
TEST(ValueListTest, WritesQuotedItemsOnlyWhereNeeded) {
  TValueList list;
  for (const std::string_view item : {"a"sv, "x y"sv, "q\""sv, ""sv, "c,d"sv, "b|ar"sv, "1.5"sv}) {
    list.ListAppend(item);
  }
  EXPECT_EQ(list.TakeListText(), "a,\"x y\",\"q\"\"\",\"\",\"c,d\",\"b|ar\",1.5");
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.TakeListText(), "");
}

// Each list must come back unchanged after writing and reading, including empty items, an embedded
// NUL and blanks at the ends, which the reader would otherwise drop as separators.
TEST(ValueListTest, WrittenTextReadsBackIntoTheSameItems) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {""},
      {"", ""},
      {"a", "", "b"},
      {"", "tail"},
      {"single"},
      {"x y", "q\"uote", "c,omma", "b|ar", "tab\there", "line\r\nbreak", ""},
      {"\"", "\"\"", " lead", "trail "},
      {"nul\0inside"s, "\xE4\xF6\xFC"},
  };
  for (const auto& items : lists) {
    TValueList list;
    for (const auto& item : items) {
      list.ListAppend(item);
    }
    const std::string text = list.TakeListText();
    SCOPED_TRACE(text);
    list.SetListText(text);
    EXPECT_EQ(Drain(list), items);
  }
}

// "$1F" is read as hex 31 and a non-number as 0. Only "1" reads as true, since "01" gives false.
// Reads past the end give "", 0 and false.
TEST(ValueListTest, TypedItems) {
  TValueList list;
  list.SetListText("12,1,0,$1F,abc,01");
  EXPECT_EQ(list.ListNextInteger(), 12);
  EXPECT_TRUE(list.ListNextBoolean());
  EXPECT_FALSE(list.ListNextBoolean());
  EXPECT_EQ(list.ListNextInteger(), 31);
  EXPECT_EQ(list.ListNextInteger(), 0);
  EXPECT_FALSE(list.ListNextBoolean());
  EXPECT_EQ(list.ListNext(), "");
  EXPECT_EQ(list.ListNextInteger(), 0);
  EXPECT_FALSE(list.ListNextBoolean());

  list.ListAppendInteger(-7);
  list.ListAppendByte(255);
  list.ListAppend("x");
  EXPECT_EQ(list.TakeListText(), "-7,255,x");
}

TEST(ValueListTest, SetListTextReplacesTheContent) {
  TValueList list;
  list.ListAppend("old");
  list.SetListText("new");
  EXPECT_EQ(Drain(list), std::vector<std::string>{"new"});
}

// All these calls share ProgramValueList, so "b", which is still unread, comes first in the taken
// text, ahead of the items appended after it.
TEST(ValueListTest, FreeFunctionsShareTheProgramList) {
  SetListText("a,b");
  EXPECT_EQ(ListNext(), "a");
  EXPECT_EQ(ProgramValueList().Count(), 1u);
  ListAppendInteger(5);
  ListAppendByte(1);
  ListAppend("c d");
  EXPECT_EQ(TakeListText(), "b,5,1,\"c d\"");
  SetListText("7|1");
  EXPECT_EQ(ListNextInteger(), 7);
  EXPECT_TRUE(ListNextBoolean());
  EXPECT_EQ(ListNext(), "");
}

}  // namespace
