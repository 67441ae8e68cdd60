/*
 * Tests TActionList, which turns saved action rules (TActionRec) into display rows (TActionRule)
 * and a list of calls (TActionCall), along with the free helpers for rule texts and the
 * comma-separated execute field. Setup builds its rows in passes in the order keep, keep-and-show,
 * list, page, family, then plug-ins, and all rows of one kind or plug-in point through CallIndex
 * at a single shared call. The caller marks a call Done when it runs it and resets the flags with
 * ClearDone, so a call named by several matching rows runs once per result. The fixture writes
 * script plug-ins into a temporary folder, including one in a subfolder and one whose name holds a
 * blank and a comma.
 */
#include "measurement/action_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action_test_files.h"
#include "measurement/plugin.h"
#include "platform/log_message.h"
#include "support/temp_folder.h"

namespace {

// Arguments follow the TActionRec field order except that active comes last, defaulting to true so
// most cases can leave it out.
TActionRec Rule(int selection, int sequence, int printing, int storage, std::string execute = {},
                bool active = true) {
  return TActionRec{active, selection, sequence, printing, storage, std::move(execute)};
}

class ActionListTest : public ::testing::Test {
 protected:
  ActionListTest() : folder_((temp_.Path() / "plugins").string() + '/') {
    for (const char* name : {"a.sh", "aa.sh", "b.sh", "sub/c.sh", "my plug,in.sh"}) {
      action_test::MakeScript(temp_.Path() / "plugins" / name);
    }
  }

  // A second Setup replaces everything the first one built, as the first test shows.
  void Setup(const std::vector<TActionRec>& rules) { list_.Setup(rules, folder_, nullptr); }

  // Kinds, Captions and CallIndexes each project one field of every row, so whole lists compare in
  // one assertion.
  std::vector<int> Kinds() const {
    std::vector<int> kinds;
    for (const TActionRule& row : list_.Rules()) {
      kinds.push_back(row.Kind);
    }
    return kinds;
  }

  std::vector<QString> Captions() const {
    std::vector<QString> captions;
    for (const TActionRule& row : list_.Rules()) {
      captions.push_back(row.Caption);
    }
    return captions;
  }

  std::vector<int> CallIndexes() const {
    std::vector<int> calls;
    for (const TActionRule& row : list_.Rules()) {
      calls.push_back(row.CallIndex);
    }
    return calls;
  }

  TTempFolder temp_;
  std::string folder_;
  TActionList list_;
};

}  // namespace

TEST_F(ActionListTest, TwoKeepingRulesGiveTwoRowsAndOneCall) {
  TLogRecorder log;
  TScopedLogTarget scope(&log);
  // Both rules have printing 0 and storage 1, giving two keep rows that share call 0. Only the
  // first row carries the caption and the icon; the second shows a lone quote mark.
  Setup({Rule(0, 1, 0, 1), Rule(1, 2, 0, 1)});
  ASSERT_EQ(list_.Rules().size(), 2u);
  EXPECT_EQ(Kinds(), (std::vector<int>{kActionKeep, kActionKeep}));
  EXPECT_EQ(Captions(), (std::vector<QString>{QStringLiteral("Protokolldatei speichern"),
                                              QStringLiteral("\"")}));
  EXPECT_TRUE(list_.Rules()[0].Icon);
  EXPECT_FALSE(list_.Rules()[1].Icon);
  EXPECT_EQ(CallIndexes(), (std::vector<int>{0, 0}));
  ASSERT_EQ(list_.Calls().size(), 1u);
  EXPECT_EQ(list_.Calls()[0].Kind, kActionKeep);
  // When joins FrequencyText(sequence) with ConditionText(selection). Selection 0 with sequence 1
  // gives "Jedes mal bei IO und NIO"; selection 1 with sequence 2 gives "Jedes 2. mal bei NIO".
  EXPECT_EQ(list_.Rules()[0].When, QStringLiteral("Jedes mal bei IO und NIO"));
  EXPECT_EQ(list_.Rules()[1].When, QStringLiteral("Jedes 2. mal bei NIO"));
  EXPECT_TRUE(list_.KeepsProtocols());
  // The page caption counts the rows.
  EXPECT_EQ(list_.PageCaption(), QStringLiteral("Aktionen (2)"));
  EXPECT_EQ(log.Texts(kTraceLevel).front(), "TSampleForm.SetupActionList");

  // A second start replaces what the first built.
  Setup({Rule(2, 1, 2, 0)});
  // Selection 2, printing 2, storage 0 leaves a single page row.
  EXPECT_EQ(Kinds(), (std::vector<int>{kActionPrintPage}));
  EXPECT_EQ(list_.Calls().size(), 1u);
  EXPECT_FALSE(list_.KeepsProtocols());
  EXPECT_EQ(list_.PageCaption(), QStringLiteral("Aktionen (1)"));
}

TEST_F(ActionListTest, PassesRunKeepThenShowThenListPageFamilyThenPlugins) {
  // Settings order is the reverse of the pass order.
  Setup({Rule(0, 1, 3, 0), Rule(1, 1, 2, 2), Rule(2, 1, 1, 1, "a.sh")});
  // Printing 1, 2 and 3 give list, page and family rows; storage 1 and 2 give keep and
  // keep-and-show rows. Trace: the third rule (selection 2) gives keep, list and plug-in; the
  // second (selection 1) gives keep-and-show and page; the first (selection 0) gives family.
  // Passes in kind order yield the conditions 2, 1, 2, 1, 0, 2.
  EXPECT_EQ(Kinds(), (std::vector<int>{kActionKeep, kActionKeepShow, kActionPrintList,
                                       kActionPrintPage, kActionPrintFamily, kActionPlugin}));
  std::vector<int> conditions;
  for (const TActionRule& row : list_.Rules()) {
    conditions.push_back(row.Condition);
  }
  EXPECT_EQ(conditions, (std::vector<int>{2, 1, 2, 1, 0, 2}));
  EXPECT_EQ(CallIndexes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(list_.Calls().size(), 6u);
  for (std::size_t i = 0; i < list_.Calls().size(); ++i) {
    EXPECT_EQ(list_.Calls()[i].Kind, list_.Rules()[i].Kind);
    // Only plug-in calls carry a Plugin object.
    EXPECT_EQ(list_.Calls()[i].Plugin != nullptr, list_.Calls()[i].Kind == kActionPlugin);
  }
  EXPECT_EQ(Captions(),
            (std::vector<QString>{
                QStringLiteral("Protokolldatei speichern"),
                QStringLiteral("Protokolldatei speichern und anzeigen"),
                QStringLiteral("Liste drucken"), QStringLiteral("Messprotokoll drucken"),
                QStringLiteral("Kurvenschar drucken"), QStringLiteral("Plug-In \"a.sh\"")}));
}

TEST_F(ActionListTest, OnePluginInThreeRulesIsOneCallInOrderOfFirstAppearance) {
  Setup({Rule(0, 1, 0, 0, "b.sh,a.sh"), Rule(1, 1, 0, 0, "a.sh"), Rule(0, 3, 0, 0, "a.sh, b.sh")});
  EXPECT_EQ(Kinds(), std::vector<int>(5, kActionPlugin));
  // b.sh first: it comes first in the first rule.
  EXPECT_EQ(CallIndexes(), (std::vector<int>{0, 0, 1, 1, 1}));
  // Rows are grouped by call. b.sh appears in the first and third rules, a.sh in all three, which
  // gives 2 + 3 rows. Within each group only the first row names the plug-in.
  EXPECT_EQ(Captions(),
            (std::vector<QString>{QStringLiteral("Plug-In \"b.sh\""), QStringLiteral("\""),
                                  QStringLiteral("Plug-In \"a.sh\""), QStringLiteral("\""),
                                  QStringLiteral("\"")}));
  ASSERT_EQ(list_.Calls().size(), 2u);
  EXPECT_EQ(list_.Calls()[0].Plugin->Name(), "b.sh");
  EXPECT_EQ(list_.Calls()[1].Plugin->Name(), "a.sh");
  EXPECT_EQ(list_.Calls()[1].Plugin->Kind(), TPluginKind::Script);
  EXPECT_FALSE(list_.KeepsProtocols());

  // All three rules match an NIO result at count 3: the one call is asked
  // three times but runs once.
  int runs = 0;
  // This loop copies what the caller does per result. For result 1 at count 3, all three a.sh rows
  // apply: condition 0 with frequency 1, condition 1 with frequency 1, and condition 0 with
  // frequency 3 since 3 divides 3. Done lets only the first one run it.
  list_.ClearDone();
  for (const TActionRule& row : list_.Rules()) {
    TActionCall& call = list_.Calls()[static_cast<std::size_t>(row.CallIndex)];
    if (row.CallIndex == 1 && row.Applies(1, 3) && !call.Done) {
      call.Done = true;
      ++runs;
    }
  }
  EXPECT_EQ(runs, 1);
  list_.ClearDone();
  EXPECT_FALSE(list_.Calls()[1].Done);
}

TEST_F(ActionListTest, PluginsMatchWholeItemsOnly) {
  Setup({Rule(0, 1, 0, 0, "aa.sh"), Rule(1, 1, 0, 0, "a.sh")});
  ASSERT_EQ(list_.Calls().size(), 2u);
  EXPECT_EQ(CallIndexes(), (std::vector<int>{0, 1}));
  // Names are compared as whole items, so a.sh gets its own call and its row keeps its own rule's
  // condition.
  EXPECT_EQ(list_.Rules()[1].Condition, 1);  // "a.sh" is no part of "aa.sh"
  EXPECT_EQ(list_.Calls()[0].Plugin->Name(), "aa.sh");
  EXPECT_EQ(list_.Calls()[1].Plugin->Name(), "a.sh");
}

TEST_F(ActionListTest, PluginPathsAreRelativeToThePluginFolder) {
  // Windows separators, a quoted name with a comma and a blank, and a file
  // that is missing: it still gets its call, which never runs.
  Setup({Rule(0, 1, 0, 0, "sub\\c.sh,\"my plug,in.sh\",gone.sh")});
  // The backslash becomes '/', giving the relative folder "sub/". The quoted item stays whole
  // despite its comma. A missing file gets a call of kind None. Captions show the file name only.
  ASSERT_EQ(list_.Calls().size(), 3u);
  EXPECT_EQ(list_.Calls()[0].Plugin->RelativeFolder(), "sub/");
  EXPECT_EQ(list_.Calls()[0].Plugin->Kind(), TPluginKind::Script);
  EXPECT_EQ(list_.Calls()[1].Plugin->Name(), "my plug,in.sh");
  EXPECT_EQ(list_.Calls()[1].Plugin->Kind(), TPluginKind::Script);
  EXPECT_EQ(list_.Calls()[2].Plugin->Kind(), TPluginKind::None);
  EXPECT_EQ(Captions(), (std::vector<QString>{QStringLiteral("Plug-In \"c.sh\""),
                                              QStringLiteral("Plug-In \"my plug,in.sh\""),
                                              QStringLiteral("Plug-In \"gone.sh\"")}));
}

// Each case lacks an active keeping rule (storage 1 or 2) with a selection from 0 to 2, and
// KeepsProtocols must be false for all of them.
TEST_F(ActionListTest, WithoutAKeepingRuleNoProtocolIsKept) {
  struct TCase {
    const char* What;
    std::vector<TActionRec> Rules;
  };
  const TCase cases[] = {
      {"no rules", {}},
      {"printing only", {Rule(0, 1, 2, 0), Rule(0, 1, 1, 0)}},
      {"keeping rule inactive", {Rule(0, 1, 0, 1, {}, false)}},
      {"storage out of range", {Rule(0, 1, 0, 9)}},
      {"keeping rule of no condition", {Rule(3, 1, 0, 1)}},
      {"plug-in only", {Rule(0, 1, 0, 0, "a.sh")}},
  };
  for (const TCase& c : cases) {
    Setup(c.Rules);
    EXPECT_FALSE(list_.KeepsProtocols()) << c.What;
  }
  // An active keeping rule counts even with sequence 0, which never applies; the inactive one
  // before it does not.
  Setup({Rule(0, 1, 0, 1, {}, false), Rule(2, 0, 0, 2)});  // frequency 0 still counts
  EXPECT_TRUE(list_.KeepsProtocols());
  EXPECT_EQ(NoProtocolsKeptText(), QStringLiteral("Es werden KEINE Messprotokolle gespeichert!"));
}

// A value outside its range produces no row for that part, while the valid parts of the same rule
// still do. Printing -1 with storage 1 still keeps; storage 9 with printing 2 still prints a page.
// A bad selection or an inactive rule drops everything, plug-ins included.
TEST_F(ActionListTest, ValuesOutOfRangeAreOff) {
  struct TCase {
    const char* What;
    TActionRec Rule;
    std::vector<int> Kinds;
  };
  const TCase cases[] = {
      {"printing 7", Rule(0, 1, 7, 0), {}},
      {"printing -1", Rule(0, 1, -1, 1), {kActionKeep}},
      {"storage 9", Rule(0, 1, 2, 9), {kActionPrintPage}},
      {"storage -2", Rule(0, 1, 0, -2), {}},
      {"selection 3", Rule(3, 1, 2, 1, "a.sh"), {}},
      {"selection -1", Rule(-1, 1, 2, 1, "a.sh"), {}},
      {"inactive", Rule(0, 1, 2, 1, "a.sh", false), {}},
  };
  for (const TCase& c : cases) {
    Setup({c.Rule});
    EXPECT_EQ(Kinds(), c.Kinds) << c.What;
    // One call per row here, because no two rows share a kind or plug-in.
    EXPECT_EQ(list_.Calls().size(), c.Kinds.size()) << c.What;
  }

  // A sequence of -5 or 0 is stored as Frequency 0, which applies to no result or count and reads
  // "Nie".
  Setup({Rule(0, -5, 0, 1), Rule(1, 0, 0, 1)});
  ASSERT_EQ(list_.Rules().size(), 2u);
  for (const TActionRule& row : list_.Rules()) {
    EXPECT_EQ(row.Frequency, 0);
    EXPECT_FALSE(row.Applies(0, 1));
    EXPECT_FALSE(row.Applies(1, 0));
  }
  EXPECT_EQ(list_.Rules()[0].When, QStringLiteral("Nie bei IO und NIO"));
  EXPECT_EQ(list_.Rules()[1].When, QStringLiteral("Nie bei NIO"));
}

// Condition 0 accepts every result, condition 1 results 1 and 2, and condition 2 only result 0.
// The count must be divisible by the frequency: frequency 3 fires at counts 3 and 6 but not 1 or
// 2. A frequency of 0 or less, or a condition outside 0 to 2, never applies.
TEST(ActionRuleTest, AppliesByConditionResultAndCount) {
  struct TCase {
    int Condition;
    int Frequency;
    int Result;
    int Count;
    bool Applies;
  };
  const TCase cases[] = {
      {0, 1, 0, 1, true},  {0, 1, 1, 1, true},   {0, 1, 2, 7, true},  {1, 1, 0, 1, false},
      {1, 1, 1, 1, true},  {1, 1, 2, 1, true},  // bit 1: plug-in NIO
      {2, 1, 0, 1, true},  {2, 1, 1, 1, false},  {2, 1, 2, 1, false}, {0, 3, 0, 1, false},
      {0, 3, 0, 2, false}, {0, 3, 0, 3, true},   {0, 3, 0, 6, true},  {1, 2, 1, 4, true},
      {1, 2, 0, 4, false}, {2, 2, 0, 3, false},  {0, 0, 0, 0, false}, {0, 0, 0, 1, false},
      {1, 0, 1, 5, false}, {0, -2, 0, 4, false}, {3, 1, 0, 1, false}, {-1, 1, 1, 1, false},
  };
  for (const TCase& c : cases) {
    TActionRule row;
    row.Condition = c.Condition;
    row.Frequency = c.Frequency;
    EXPECT_EQ(row.Applies(c.Result, c.Count), c.Applies)
        << "condition " << c.Condition << " frequency " << c.Frequency << " result " << c.Result
        << " count " << c.Count;
  }
}

// FrequencyText gives "Nie" for 0 or less and an ordinal for values above 1. An unknown condition
// or caption kind gives an empty string. The default rule is active with selection 0, sequence 1,
// printing off, storage 1 and no plug-ins.
TEST(ActionTextsTest, FrequencyConditionAndCaptions) {
  EXPECT_EQ(FrequencyText(0), QStringLiteral("Nie"));
  EXPECT_EQ(FrequencyText(-4), QStringLiteral("Nie"));
  EXPECT_EQ(FrequencyText(1), QStringLiteral("Jedes mal"));
  EXPECT_EQ(FrequencyText(10), QStringLiteral("Jedes 10. mal"));
  EXPECT_EQ(ConditionText(0), QStringLiteral("IO und NIO"));
  EXPECT_EQ(ConditionText(1), QStringLiteral("NIO"));
  EXPECT_EQ(ConditionText(2), QStringLiteral("IO"));
  EXPECT_EQ(ConditionText(3), QString());
  EXPECT_EQ(ActionCaption(kActionPlugin, QStringLiteral("x.so")),
            QStringLiteral("Plug-In \"x.so\""));
  EXPECT_EQ(ActionCaption(0), QString());
  EXPECT_EQ(DefaultActionRule(), (TActionRec{true, 0, 1, 0, 1, {}}));
}

// SplitExecute splits at commas, trims blanks around items and drops empty ones. A quoted item
// stays whole, with a doubled quote read as one quote, and an unclosed quote runs to the end.
// Non-ASCII bytes pass through unchanged.
TEST(ExecuteTextTest, SplitsAtCommasAndKeepsQuotedItemsWhole) {
  struct TCase {
    std::string Text;
    std::vector<std::string> Items;
  };
  const TCase cases[] = {
      {"", {}},
      {"a.sh", {"a.sh"}},
      {"a.sh,b.so", {"a.sh", "b.so"}},
      {" a.sh , sub/b.so ,", {"a.sh", "sub/b.so"}},
      {",,a.sh,,", {"a.sh"}},
      {"my plug.sh", {"my plug.sh"}},
      {"\"x,y.sh\",z", {"x,y.sh", "z"}},
      {"\"say \"\"hi\"\".sh\"", {"say \"hi\".sh"}},
      {"\"open", {"open"}},
      {"\"\xE4rger.sh\"", {"\xE4rger.sh"}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SplitExecute(c.Text), c.Items) << c.Text;
  }
  // What is written reads back as it was.
  const std::vector<std::string> items = {"a.sh", "sub/b c.so", "x,y", "q\"uote", "\xE4.sh"};
  // JoinExecute quotes only items containing a blank, comma or quote, doubling inner quotes, so
  // SplitExecute returns the same list.
  EXPECT_EQ(JoinExecute(items), "a.sh,\"sub/b c.so\",\"x,y\",\"q\"\"uote\",\xE4.sh");
  EXPECT_EQ(SplitExecute(JoinExecute(items)), items);
  // ExecuteItemPath turns backslashes into '/' and re-encodes the single non-ASCII byte as the two
  // bytes shown.
  EXPECT_EQ(ExecuteItemPath("sub\\\xE4.sh"), "sub/\xC3\xA4.sh");
}
