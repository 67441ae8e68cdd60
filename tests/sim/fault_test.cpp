// Fault injection: each fault shows on the line the way the master's
// protocol must meet it, limited to its command and its count.

#include <gtest/gtest.h>

#include <memory>

#include "sim/bus.h"
#include "sim/bus_config.h"
#include "sim/faults.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto instrument = std::make_unique<TSimInstrument>(TestInstrument());
    Instrument = instrument.get();
    ASSERT_TRUE(Bus.Add(std::move(instrument)));
    ASSERT_TRUE(Instrument->Measuring().Trigger(0));
  }
  void AddFault(TFaultKind kind, const char* command, int count, int param = 0) {
    TFaultRule rule;
    rule.Kind = kind;
    rule.Command = command;
    rule.Count = count;
    rule.Param = param;
    Instrument->Faults().Add(rule);
  }

  TSimBus Bus;
  TSimInstrument* Instrument = nullptr;
  TTestMaster Master{Bus};
};

}  // namespace

TEST_F(FaultTest, NakTwiceThenTheThirdSendIsAccepted) {
  AddFault(TFaultKind::NakRequest, "sp", 2);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 3")), std::string(1, NAK));
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 3")), std::string(1, NAK));
  EXPECT_EQ(Instrument->ActiveProgram(), 0);  // refused requests are not executed
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 3")), std::string(1, ACK));
  EXPECT_EQ(Instrument->ActiveProgram(), 3);
}

TEST_F(FaultTest, FaultsKeepToTheirCommand) {
  AddFault(TFaultKind::NakRequest, "id", -1);
  EXPECT_EQ(Master.Ask(1, "gu"), "0 9600 0 0 1 1");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Master.Exchange(RequestFrame(1, "id")), std::string(1, NAK));
  }
}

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

TEST_F(FaultTest, NoAckLeavesTheRequestUnansweredAndUnexecuted) {
  AddFault(TFaultKind::NoAck, "sp", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 7")), "");
  EXPECT_EQ(Instrument->ActiveProgram(), 0);
  EXPECT_TRUE(Master.Send(1, "sp 7"));
}

TEST_F(FaultTest, NoReplyAcknowledgesButStaysSilentOnEveryPoll) {
  AddFault(TFaultKind::NoReply, "rp", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "rp")), std::string(1, ACK));
  for (int poll = 0; poll < 3; ++poll) {
    Master.Advance(500);
    EXPECT_EQ(Master.Exchange(PollFrame(1)), "");
  }
  EXPECT_EQ(Master.Ask(1, "rp"), "0 -------------");
}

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
  EXPECT_EQ(Master.Exchange(std::string(1, NAK)), "");
  EXPECT_EQ(Master.Exchange(PollFrame(1)), std::string(1, EOT));
}

TEST_F(FaultTest, StackedStxFollowsTheLastBlockInsteadOfEot) {
  AddFault(TFaultKind::StackedStx, "gu", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "gu")), std::string(1, ACK));
  EXPECT_TRUE(TakeBlock(Master.Exchange(PollFrame(1)), true).BccOk);
  EXPECT_EQ(Master.Exchange(std::string(1, ACK)).substr(0, 1), std::string(1, STX));
  EXPECT_EQ(Master.Ask(1, "gu"), "0 9600 0 0 1 1");
}

TEST_F(FaultTest, NoBlockCheckOmitsTheCheckByteOnce) {
  AddFault(TFaultKind::NoBlockCheck, "", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "gu")), std::string(1, ACK));
  std::string reply = Master.Exchange(PollFrame(1));
  EXPECT_EQ(reply, std::string(1, STX) + "0 9600 0 0 1 1" + ETX);
  EXPECT_EQ(Master.Exchange(std::string(1, ACK)), std::string(1, EOT));
  EXPECT_EQ(Master.Ask(1, "gu"), "0 9600 0 0 1 1");
}

TEST_F(FaultTest, LineFaultsLoseOrCorruptBytesTowardsTheMaster) {
  AddFault(TFaultKind::LoseByte, "sp", 1);
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 1")), "");
  EXPECT_EQ(Instrument->ActiveProgram(), 1);  // executed, only the ACK was lost
  AddFault(TFaultKind::CorruptByte, "sp", 1);
  std::string answer = Master.Exchange(RequestFrame(1, "sp 2"));
  ASSERT_EQ(answer.size(), 1U);
  EXPECT_NE(answer[0], ACK);
}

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
