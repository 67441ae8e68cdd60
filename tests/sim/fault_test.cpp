// Fault injection: each fault shows on the line the way the master's
// protocol must meet it, limited to its command and its count.

#include <gtest/gtest.h>

#include <memory>

#include "sim/bus.h"
#include "sim/bus_config.h"
#include "sim/control.h"
#include "sim/faults.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

// Each test gets one default instrument on a bus, with a raw pointer kept for adding faults and
// reading its state directly.
class FaultTest : public ::testing::Test {
 protected:
  // The trigger leaves one measurement pending, so queries such as "ms" and "br" have a part to
  // report.
  void SetUp() override {
    auto instrument = std::make_unique<TSimInstrument>(TestInstrument());
    // The pointer is taken before ownership moves into the bus. It stays usable as long as Bus
    // lives.
    Instrument = instrument.get();
    ASSERT_TRUE(Bus.Add(std::move(instrument)));
    ASSERT_TRUE(Instrument->Measuring().Trigger(0));
  }
  // The rule is added to the instrument's fault plan with probability left at its default. Count
  // -1 means every matching occasion, as the id test shows.
  void AddFault(TFaultKind kind, const char* command, int count, int param = 0,
                std::string text = {}) {
    TFaultRule rule;
    rule.Kind = kind;
    rule.Command = command;
    rule.Count = count;
    rule.Param = param;
    rule.Text = std::move(text);
    Instrument->Faults().Add(rule);
  }

  TSimBus Bus;
  TSimInstrument* Instrument = nullptr;
  // Master is declared after Bus, so Bus is already built when Master is constructed from it.
  TTestMaster Master{Bus};
};

}  // namespace

// With count 2 the first two sends of "sp 3" get a NAK. The third is accepted because the rule is
// used up.
TEST_F(FaultTest, NakTwiceThenTheThirdSendIsAccepted) {
  AddFault(TFaultKind::NakRequest, "sp", 2);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 3")), std::string(1, NAK));
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 3")), std::string(1, NAK));
  EXPECT_EQ(Instrument->ActiveProgram(), 0);  // refused requests are not executed
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 3")), std::string(1, ACK));
  EXPECT_EQ(Instrument->ActiveProgram(), 3);
}

// The id rule has count -1, so five id requests in a row are all refused, while "gu" passes
// untouched.
TEST_F(FaultTest, FaultsKeepToTheirCommand) {
  AddFault(TFaultKind::NakRequest, "id", -1);
  EXPECT_EQ(Master.Ask(1, "gu"), "0 9600 0 0 1 1");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Master.Exchange(RequestFrame(1, "id")), std::string(1, NAK));
  }
}

// The request itself is acknowledged normally, and only the first reply block carries a wrong
// block check.
TEST_F(FaultTest, CorruptBlockCheckOnceThenACorrectReply) {
  AddFault(TFaultKind::CorruptBcc, "gu", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "gu")), std::string(1, ACK));
  TBlock bad = TakeBlock(Master.Exchange(PollFrame(1)), true);
  ASSERT_TRUE(bad.Complete && bad.HasBcc);
  EXPECT_FALSE(bad.BccOk);
  // The master rejects it and asks again: now the check is right.
  EXPECT_EQ(Master.Exchange(std::string(1, NAK)), "");
  EXPECT_EQ(Master.Ask(1, "gu"), "0 9600 0 0 1 1");
}

// Without an acknowledgement the request is dropped whole: the program stays 0 until the retry
// after the fault is spent.
TEST_F(FaultTest, NoAckLeavesTheRequestUnansweredAndUnexecuted) {
  AddFault(TFaultKind::NoAck, "sp", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 7")), "");
  EXPECT_EQ(Instrument->ActiveProgram(), 0);
  EXPECT_TRUE(Master.Send(1, "sp 7"));
}

// The request is acknowledged, but no poll gets an answer, even with 500 of clock advanced each
// time. After that, rp answers with program 0 and its dashed empty name.
TEST_F(FaultTest, NoReplyAcknowledgesButStaysSilentOnEveryPoll) {
  AddFault(TFaultKind::NoReply, "rp", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "rp")), std::string(1, ACK));
  for (int poll = 0; poll < 3; ++poll) {
    Master.Advance(500);
    EXPECT_EQ(Master.Exchange(PollFrame(1)), "");
  }
  EXPECT_EQ(Master.Ask(1, "rp"), "0 -------------");
}

// Param 2 lets two complete blocks through, each with a correct check. The third is cut off
// mid-text.
TEST_F(FaultTest, BreakOffStopsInTheMiddleOfTheBlockAfterTheGivenCount) {
  AddFault(TFaultKind::BreakOff, "gv", 1, 2);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "gv")), std::string(1, ACK));
  EXPECT_TRUE(TakeBlock(Master.Exchange(PollFrame(1)), true).BccOk);
  EXPECT_TRUE(TakeBlock(Master.Exchange(std::string(1, ACK)), true).BccOk);
  std::string broken = Master.Exchange(std::string(1, ACK));
  TBlock block = TakeBlock(broken, true);
  EXPECT_FALSE(block.Complete);
  EXPECT_FALSE(block.Text.empty());
  // Nothing more comes, whatever the master does.
  Master.Advance(1000);
  // After the break, a NAK brings nothing back, and a new poll only gets EOT.
  EXPECT_EQ(Master.Exchange(std::string(1, NAK)), "");
  EXPECT_EQ(Master.Exchange(PollFrame(1)), std::string(1, EOT));
}

// Acknowledging the last block would normally bring EOT. Here another STX starts instead, once,
// and the next query finishes cleanly.
TEST_F(FaultTest, StackedStxFollowsTheLastBlockInsteadOfEot) {
  AddFault(TFaultKind::StackedStx, "gu", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "gu")), std::string(1, ACK));
  EXPECT_TRUE(TakeBlock(Master.Exchange(PollFrame(1)), true).BccOk);
  EXPECT_EQ(Master.Exchange(std::string(1, ACK)).substr(0, 1), std::string(1, STX));
  EXPECT_EQ(Master.Ask(1, "gu"), "0 9600 0 0 1 1");
}

// An empty command matches any command, so "gu" catches it. The reply ends at ETX with no check
// byte after it.
TEST_F(FaultTest, NoBlockCheckOmitsTheCheckByteOnce) {
  AddFault(TFaultKind::NoBlockCheck, "", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "gu")), std::string(1, ACK));
  std::string reply = Master.Exchange(PollFrame(1));
  EXPECT_EQ(reply, std::string(1, STX) + "0 9600 0 0 1 1" + ETX);
  EXPECT_EQ(Master.Exchange(std::string(1, ACK)), std::string(1, EOT));
  EXPECT_EQ(Master.Ask(1, "gu"), "0 9600 0 0 1 1");
}

// The lost byte is the ACK itself: "sp 1" still runs. The corrupt-byte fault returns one byte, but
// not ACK.
TEST_F(FaultTest, LineFaultsLoseOrCorruptBytesTowardsTheMaster) {
  AddFault(TFaultKind::LoseByte, "sp", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 1")), "");
  EXPECT_EQ(Instrument->ActiveProgram(), 1);  // executed, only the ACK was lost
  AddFault(TFaultKind::CorruptByte, "sp", 1);
  std::string answer = Master.Exchange(RequestFrame(1, "sp 2"));
  ASSERT_EQ(answer.size(), 1U);
  EXPECT_NE(answer[0], ACK);
}

// The text keeps its double blank and arrives in a block with a correct check. Count 1 means the
// next rl gives the real "0".
TEST_F(FaultTest, ReplyAnswersWithTheGivenTextInAWellFormedBlock) {
  AddFault(TFaultKind::Reply, "rl", 1, 0, "3 x  7");
  EXPECT_EQ(Master.Ask(1, "rl"), "3 x  7");  // complete, with a correct block check
  EXPECT_EQ(Master.Ask(1, "rl"), "0");
  // A reply rule with no text answers with a single empty block, which the master still accepts.
  AddFault(TFaultKind::Reply, "gu", 1);
  TQueryResult empty = Master.Query(1, "gu");
  ASSERT_TRUE(empty.Ok) << empty.Failure;
  EXPECT_EQ(empty.Blocks, std::vector<std::string>{""});
}

TEST_F(FaultTest, ReplyLeavesTheCommandToDoWhatItWouldHaveDone) {
  // A set command is executed and then answers with a block the master does not expect.
  AddFault(TFaultKind::Reply, "sl", 1, 0, "ok?");
  // Query reports the unexpected block as a successful answer. The rl check below shows the set
  // itself ran.
  TQueryResult set = Master.Query(1, "sl 4");
  ASSERT_TRUE(set.Ok) << set.Failure;
  EXPECT_EQ(set.Blocks, std::vector<std::string>{"ok?"});
  EXPECT_EQ(Master.Ask(1, "rl"), "4");
  // A set command the instrument refuses stays unexecuted under its reply.
  AddFault(TFaultKind::Reply, "sl", 1, 0, "1");
  // "sl 1.5" is refused by the instrument, so rl still reads 4 even though the fault's text was
  // sent.
  EXPECT_EQ(Master.Ask(1, "sl 1.5"), "1");
  EXPECT_EQ(Master.Ask(1, "rl"), "4");
  // A query with a side effect keeps it: "br" takes the part off "ms".
  AddFault(TFaultKind::Reply, "br", 1, 0, "0 Lager 42");
  // A first token of 1 before and 0 after the faked br shows that the real br still took the
  // pending part.
  EXPECT_EQ(Tokens(Master.Ask(1, "ms"))[0], "1");
  EXPECT_EQ(Master.Ask(1, "br"), "0 Lager 42");
  EXPECT_EQ(Tokens(Master.Ask(1, "ms"))[0], "0");
}

// The NAKed "ip" leaves the zoom written by "wz" as it was. The retry, with the fault spent, is
// accepted.
TEST_F(FaultTest, NakOnInitialiseMakesTheMasterWriteDefaultWindowsWithoutClearing) {
  ASSERT_TRUE(Master.Send(1, "wz 1 2 3 4"));
  AddFault(TFaultKind::NakRequest, "ip", 1);
  EXPECT_FALSE(Master.Send(1, "ip"));
  EXPECT_EQ(Master.Ask(1, "gz"), "1.000000 2.000000 3.000000 4.000000");
  EXPECT_TRUE(Master.Send(1, "ip"));
}

// The seed fixes the random draws: seed 42 gives the same pattern twice, and 43 a different one.
// At 0.3 over 200 draws, about 60 strikes are expected, so 20 and 120 allow wide scatter.
TEST(FaultPlanTest, ProbabilisticRulesRepeatWithTheSameSeed) {
  auto pattern = [](uint64_t seed) {
    TFaultPlan plan(seed);
    plan.Add({TFaultKind::NakRequest, "", -1, 0.3, 0});
    std::string hits;
    for (int i = 0; i < 200; ++i) {
      hits += plan.Strike(TFaultKind::NakRequest, "id") ? '1' : '0';
    }
    return hits;
  };
  std::string first = pattern(42);
  EXPECT_EQ(first, pattern(42));
  EXPECT_NE(first, pattern(43));
  auto strikes = std::count(first.begin(), first.end(), '1');
  EXPECT_GT(strikes, 20);
  EXPECT_LT(strikes, 120);
}

// The fields are kind, command, count, probability and parameter, in that order. "*" means any
// command, and the defaults are count 1 and probability 1.0. A number where the command would
// stand is read as the count, as "corrupt-bcc 5" shows.
TEST(FaultPlanTest, ControlTextFormsOfARule) {
  struct TCase {
    std::vector<std::string> Fields;
    bool Ok;
    TFaultKind Kind;
    std::string Command;
    int Count;
    double Probability;
    int Param;
  };
  const TCase cases[] = {
      {{"nak", "id", "3"}, true, TFaultKind::NakRequest, "id", 3, 1.0, 0},
      {{"break-off", "gv", "1", "1", "4"}, true, TFaultKind::BreakOff, "gv", 1, 1.0, 4},
      {{"lose-byte", "*", "-1", "0.01"}, true, TFaultKind::LoseByte, "", -1, 0.01, 0},
      {{"no-ack"}, true, TFaultKind::NoAck, "", 1, 1.0, 0},
      {{"corrupt-bcc", "5"}, true, TFaultKind::CorruptBcc, "", 5, 1.0, 0},
      {{"explode"}, false, TFaultKind::NakRequest, "", 0, 0, 0},
      {{"nak", "id", "many"}, false, TFaultKind::NakRequest, "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    TFaultRule rule;
    std::string error;
    // For rejected cases only the return value is checked, and the loop moves on.
    ASSERT_EQ(ParseFaultRule(c.Fields, rule, error), c.Ok) << c.Fields[0];
    if (!c.Ok) {
      continue;
    }
    EXPECT_EQ(rule.Kind, c.Kind);
    EXPECT_EQ(rule.Command, c.Command);
    EXPECT_EQ(rule.Count, c.Count);
    EXPECT_DOUBLE_EQ(rule.Probability, c.Probability);
    EXPECT_EQ(rule.Param, c.Param);
  }
}

// Only a "--" standing alone separates the fields from the reply text. Everything after it is kept
// as is: blanks, later "--", a leading "--x". A text holding ETX is rejected.
TEST(FaultPlanTest, ReplyTextFollowsALoneDoubleDash) {
  struct TCase {
    const char* Line;
    bool Ok;
    std::string Command;
    int Count;
    std::string Text;
  };
  const TCase cases[] = {
      {"reply rl -- 3 x", true, "rl", 1, "3 x"},
      {"reply hg 2 1 0 -- ab  cd  ", true, "hg", 2, "ab  cd  "},  // blanks kept
      {"reply * -1 --", true, "", -1, ""},
      {"reply rl 1 -- a -- b", true, "rl", 1, "a -- b"},
      {"reply rl -- --x", true, "rl", 1, "--x"},
      {"reply gu", true, "gu", 1, ""},
      {"reply rl 2--x", false, "", 0, ""},
      {"nak id -- x", false, "", 0, ""},  // only a reply takes a text
      {"reply rl -- a\x03"
       "b",
       false, "", 0, ""},  // would end the block early
  };
  for (const auto& c : cases) {
    TFaultRule rule;
    std::string error;
    ASSERT_EQ(ParseFaultLine(c.Line, rule, error), c.Ok) << c.Line << " " << error;
    if (!c.Ok) {
      EXPECT_FALSE(error.empty()) << c.Line;
      continue;
    }
    EXPECT_EQ(rule.Kind, TFaultKind::Reply) << c.Line;
    EXPECT_EQ(rule.Command, c.Command) << c.Line;
    EXPECT_EQ(rule.Count, c.Count) << c.Line;
    EXPECT_EQ(rule.Text, c.Text) << c.Line;
    // The listed form reads back as the same rule.
    TFaultRule again;
    ASSERT_TRUE(ParseFaultLine(FaultRuleText(rule), again, error)) << FaultRuleText(rule);
    EXPECT_EQ(again.Text, rule.Text);
    EXPECT_EQ(again.Command, rule.Command);
    EXPECT_EQ(again.Count, rule.Count);
  }
}

// A reply text may be a JSON number: 12 is answered as "12".
TEST(FaultPlanTest, ReplyFaultsComeFromTheConfigurationAndTheControlInterface) {
  const char* json = R"({"instruments": [{"faults": [
      {"kind": "reply", "command": "rl", "text": "7 ?"},
      {"kind": "reply", "command": "rc", "text": 12}]}]})";
  TBusConfig config;
  std::string error;
  ASSERT_TRUE(ParseBusConfig(json, config, error)) << error;
  TSimBus bus(config.Kind);
  ASSERT_TRUE(BuildBus(config, bus, error)) << error;
  TTestMaster master(bus);
  EXPECT_EQ(master.Ask(1, "rl"), "7 ?");
  EXPECT_EQ(master.Ask(1, "rc"), "12");

  TControl control(bus);
  // Clearing works even though both configured rules are used up, since spent rules stay listed.
  EXPECT_EQ(control.Execute("faults 1 clear"), "ok\n");  // both used up, still listed
  // The trailing carriage return is stripped. The text keeps its double blank, and the listing
  // shows it after "--".
  EXPECT_EQ(control.Execute("fault 1 reply gu 2 -- 1  9600 x\r"), "ok\n");
  EXPECT_EQ(control.Execute("faults 1"), "reply gu 2 1.000000 0 -- 1  9600 x\n");
  EXPECT_EQ(master.Ask(1, "gu"), "1  9600 x");
  // Only a reply rule may take a text, and a text holding STX is rejected in the configuration.
  EXPECT_NE(control.Execute("fault 1 corrupt-bcc -- x").find("only a reply"), std::string::npos);
  EXPECT_NE(control.Execute("help").find("reply"), std::string::npos);

  for (const char* bad :
       {R"({"instruments": [{"faults": [{"kind": "nak", "text": "x"}]}]})",
        R"({"instruments": [{"faults": [{"kind": "reply", "text": "a\u0002"}]}]})"}) {
    TBusConfig other;
    EXPECT_FALSE(ParseBusConfig(bad, other, error)) << bad;
  }
}

// A line that dies part way through a long run: every "gw" from the 200th
// on goes unacknowledged, retries included, while other commands still pass
// and use up none of the skips.
TEST_F(FaultTest, SkipCutsTheLineFromTheGivenOccasionOn) {
  // skip=199 lets the first 199 "gw" requests through. The "rp" queries mixed in do not use up any
  // of the skips.
  TControl control(Bus);
  ASSERT_EQ(control.Execute("fault 1 no-ack gw -1 skip=199"), "ok\n");
  for (int i = 1; i <= 199; ++i) {
    const std::string query = "gw " + std::to_string(i % 10 + 1);
    ASSERT_EQ(Master.Ask(1, query), "0 0.000000 1.000000 0.000000 1.000000 0 1 0") << i;
    if (i % 50 == 0) {
      EXPECT_EQ(Master.Ask(1, "rp"), "0 -------------");
    }
    if (i == 150) {
      // At i = 150, 150 of the 199 skips are used, so the listing shows skip=49.
      EXPECT_EQ(control.Execute("faults 1"), "no-ack gw -1 1.000000 0 skip=49\n");
    }
  }
  // Every retry of "gw" now goes unanswered, while "ww" and "rp" still pass. The listing then
  // drops skip= since none are left.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Master.Advance(2);
    EXPECT_EQ(Master.Exchange(RequestFrame(1, "gw 3")), "") << attempt;
  }
  EXPECT_TRUE(Master.Send(1, "ww 3 1 0 1 0 1 0 1 0"));
  EXPECT_EQ(Master.Ask(1, "rp"), "0 -------------");
  EXPECT_EQ(control.Execute("faults 1"), "no-ack gw -1 1.000000 0\n");
}

// A skipped occasion counts only for its own rule's command and does not consume a random draw.
TEST(FaultPlanTest, SkippedOccasionsPassOnAndDrawNothing) {
  auto pattern = [](TFaultPlan& plan, std::string_view command, int occasions) {
    std::string hits;
    for (int i = 0; i < occasions; ++i) {
      hits += plan.Strike(TFaultKind::NakRequest, command) ? '1' : '0';
    }
    return hits;
  };
  {
    // Three pass, two strike, then the count is used up.
    TFaultPlan plan;
    TFaultRule rule{TFaultKind::NakRequest, "sp", 2};
    rule.Skip = 3;
    plan.Add(rule);
    EXPECT_EQ(pattern(plan, "id", 4), "0000");  // another command's occasions
    // With three skips and count 2, occasions 1 to 3 pass, 4 and 5 strike, and 6 and 7 pass
    // because the count is spent.
    EXPECT_EQ(pattern(plan, "sp", 7), "0001100");
  }
  {
    // A rule still skipping hands the occasion to the next rule.
    TFaultPlan plan;
    TFaultRule first{TFaultKind::NakRequest, "", 1};
    first.Skip = 2;
    plan.Add(first);
    plan.Add({TFaultKind::NakRequest, "id", 1});
    // On occasion 1 the first rule is still skipping, so the "id" rule strikes and is spent.
    // Occasion 2 uses the first rule's last skip, occasion 3 lets it strike, and occasion 4 finds
    // both rules spent: "1010".
    EXPECT_EQ(pattern(plan, "id", 4), "1010");
  }
  {
    // The random draws begin after the skips: the pattern behind them is
    // that of the same rule without skips.
    TFaultPlan plain(9);
    plain.Add({TFaultKind::NakRequest, "", -1, 0.5});
    TFaultPlan skipping(9);
    TFaultRule rule{TFaultKind::NakRequest, "", -1, 0.5};
    rule.Skip = 40;
    skipping.Add(rule);
    const std::string expected = pattern(plain, "gw", 60);
    // Both plans use seed 9. After 40 zeros the skipping plan repeats the plain plan's first 60
    // outcomes, because no draw happened during the skips.
    EXPECT_EQ(pattern(skipping, "gw", 100), std::string(40, '0') + expected);
  }
}

// "skip=N" may stand anywhere after the kind, but not before it or inside the reply text. It needs
// a number of 0 or more, and it does not take up one of the numeric fields.
TEST(FaultPlanTest, SkipTextForms) {
  struct TCase {
    const char* Line;
    bool Ok;
    std::string Command;
    int Count;
    int Skip;
    std::string Text;
  };
  const TCase cases[] = {
      {"no-ack gw -1 skip=199", true, "gw", -1, 199, ""},
      {"nak skip=2 id 3", true, "id", 3, 2, ""},  // anywhere after the kind
      {"no-reply * 1 1 0 skip=0", true, "", 1, 0, ""},
      {"reply rl 1 skip=4 -- a skip=5", true, "rl", 1, 4, "a skip=5"},  // the text is no field
      {"nak id", true, "id", 1, 0, ""},
      {"nak id skip=-1", false, "", 0, 0, ""},
      {"nak id skip=x", false, "", 0, 0, ""},
      {"nak id skip=", false, "", 0, 0, ""},
      {"nak id skip 4", false, "", 0, 0, ""},   // "skip" alone is no probability
      {"nak id 1 1 0 7", false, "", 0, 0, ""},  // a field too many
      {"skip=3 nak id", false, "", 0, 0, ""},   // the kind comes first
  };
  for (const auto& c : cases) {
    TFaultRule rule;
    std::string error;
    ASSERT_EQ(ParseFaultLine(c.Line, rule, error), c.Ok) << c.Line << " " << error;
    if (!c.Ok) {
      EXPECT_FALSE(error.empty()) << c.Line;
      continue;
    }
    EXPECT_EQ(rule.Command, c.Command) << c.Line;
    EXPECT_EQ(rule.Count, c.Count) << c.Line;
    EXPECT_EQ(rule.Skip, c.Skip) << c.Line;
    EXPECT_EQ(rule.Text, c.Text) << c.Line;
    TFaultRule again;
    ASSERT_TRUE(ParseFaultLine(FaultRuleText(rule), again, error)) << FaultRuleText(rule);
    EXPECT_EQ(again.Skip, rule.Skip) << FaultRuleText(rule);
    EXPECT_EQ(again.Count, rule.Count) << FaultRuleText(rule);
    EXPECT_EQ(again.Text, rule.Text) << FaultRuleText(rule);
  }
}

// skip 2 with count -1: the first two rl queries are answered, and from the third on the request
// is NAKed.
TEST(FaultPlanTest, SkipInTheConfiguration) {
  const char* json = R"({"instruments": [{"faults": [
      {"kind": "nak", "command": "rl", "count": -1, "skip": 2}]}]})";
  TBusConfig config;
  std::string error;
  ASSERT_TRUE(ParseBusConfig(json, config, error)) << error;
  TSimBus bus(config.Kind);
  ASSERT_TRUE(BuildBus(config, bus, error)) << error;
  TTestMaster master(bus);
  EXPECT_EQ(master.Ask(1, "rl"), "0");
  EXPECT_EQ(master.Ask(1, "rl"), "0");
  EXPECT_EQ(master.Ask(1, "rl").rfind("<failed: request answered with", 0), 0U);

  // Only a JSON integer of 0 or more is accepted as skip. Negative, fractional, string and null
  // values are rejected.
  for (const char* skip : {"-1", "1.5", "\"3\"", "null"}) {
    const std::string bad =
        std::string(R"({"instruments": [{"faults": [{"kind": "nak", "skip": )") + skip + "}]}]}";
    TBusConfig other;
    EXPECT_FALSE(ParseBusConfig(bad.c_str(), other, error)) << bad;
  }
}
