/*
 * Checks TReplyBuffer, which hands out the blank-separated tokens of a reply one at a time as
 * text, integers, floats or booleans and builds outgoing lines with the Append methods. Reads
 * consume from the front and Text shows what is still unread, while an append after reads first
 * drops the consumed part. Free functions work on a buffer per thread, so the acquisition and
 * interface threads each parse their own text.
 */
#include "common/reply_buffer.h"

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/text_utils.h"

namespace {

// Reads tokens until one is empty and nothing is left unread; the limit ends the loop if tokens
// never run out.
std::vector<std::string> AllTokens(TReplyBuffer& buffer, std::size_t limit = 100) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < limit; ++i) {
    std::string token = buffer.NextToken();
    if (token.empty() && buffer.Text().empty()) {
      break;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

TEST(ReplyBufferTest, TokensAreSplitAtBlanksWithUnderscoresAsInnerBlanks) {
  TReplyBuffer buffer;
  buffer.SetReply("  12 A_B  7");
  EXPECT_EQ(buffer.NextToken(), "12");
  EXPECT_EQ(buffer.NextToken(), "A B");
  EXPECT_EQ(buffer.NextToken(), "7");
  // Past the end, NextToken keeps returning an empty token.
  EXPECT_EQ(buffer.NextToken(), "");
  EXPECT_EQ(buffer.NextToken(), "");
}

TEST(ReplyBufferTest, TokenTable) {
  // A token of only underscores is skipped, underscores at a token's ends are dropped and inner
  // ones become blanks, and CR and LF count as blanks.
  const struct {
    std::string_view Reply;
    std::vector<std::string> Tokens;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a", {"a"}},
      {"_x_ y", {"x", "y"}},
      {"1 2__", {"1", "2"}},
      {"st 1 Halle_3_West \r\n", {"st", "1", "Halle 3 West"}},
      {"a _ b", {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Reply));
    TReplyBuffer buffer;
    buffer.SetReply(c.Reply);
    EXPECT_EQ(AllTokens(buffer), c.Tokens);
  }
}

TEST(ReplyBufferTest, TypedReads) {
  TReplyBuffer buffer;
  // Integers accept "$" hex and stop at the first non-digit, so "12a" gives 12; floats accept a
  // comma; only "1" reads as true, so "01" is false. After the last token each typed read gives
  // zero or false.
  buffer.SetReply(" 42 1 0 -0,75 $1F 12a 01 2.5E3");
  EXPECT_EQ(buffer.NextInteger(), 42);
  EXPECT_TRUE(buffer.NextBoolean());
  EXPECT_FALSE(buffer.NextBoolean());
  EXPECT_DOUBLE_EQ(buffer.NextFloat(), -0.75);
  EXPECT_EQ(buffer.NextInteger(), 31);
  EXPECT_EQ(buffer.NextInteger(), 12);
  EXPECT_FALSE(buffer.NextBoolean());
  EXPECT_DOUBLE_EQ(buffer.NextFloat(), 2500.0);
  EXPECT_EQ(buffer.NextInteger(), 0);
  EXPECT_FALSE(buffer.NextBoolean());
  EXPECT_EQ(buffer.NextFloat(), 0.0);
}

TEST(ReplyBufferTest, RestOfReplyTakesTheTrimmedRemainder) {
  TReplyBuffer buffer;
  buffer.SetReply("ab 12 rest of  line _\r\n");
  EXPECT_EQ(buffer.NextToken(), "ab");
  EXPECT_EQ(buffer.NextInteger(), 12);
  // The remainder keeps its inner double blank and loses the trailing underscore, blank and line
  // end; it also empties the buffer.
  EXPECT_EQ(buffer.RestOfReply(), "rest of  line");
  EXPECT_EQ(buffer.NextToken(), "");
  EXPECT_EQ(buffer.RestOfReply(), "");
}

TEST(ReplyBufferTest, AppendedLineReadsBack) {
  TReplyBuffer buffer;
  buffer.AppendToken("ab");
  buffer.AppendInteger(-5);
  buffer.AppendByte(200);
  buffer.AppendFloat(1.5);
  buffer.AppendToken(TextToToken("Station 7"));
  // Each append puts a blank in front and floats get six decimals; TextToToken turns the blank
  // into an underscore so "Station 7" stays one token.
  EXPECT_EQ(buffer.Text(), " ab -5 200 1.500000 Station_7");

  EXPECT_EQ(buffer.NextToken(), "ab");
  EXPECT_EQ(buffer.NextInteger(), -5);
  EXPECT_EQ(buffer.NextInteger(), 200);
  EXPECT_DOUBLE_EQ(buffer.NextFloat(), 1.5);
  EXPECT_EQ(buffer.NextToken(), "Station 7");
}

TEST(ReplyBufferTest, AppendAfterPartialReadKeepsOnlyTheRest) {
  TReplyBuffer buffer;
  buffer.SetReply("a b c");
  EXPECT_EQ(buffer.NextToken(), "a");
  buffer.AppendToken("d");
  EXPECT_EQ(buffer.Text(), "b c d");
  // The buffer's own text passed back in must survive the compaction.
  EXPECT_EQ(buffer.NextToken(), "b");
  buffer.AppendToken(buffer.Text());
  EXPECT_EQ(buffer.Text(), "c d c d");
  buffer.SetReply(buffer.Text().substr(2));
  EXPECT_EQ(buffer.Text(), "d c d");
}

TEST(ReplyBufferTest, LongReplyComesBackInOrder) {
  TReplyBuffer buffer;
  // Fifty thousand appends make the text grow many times, yet every value must come back in order.
  const int count = 50000;
  for (int i = 0; i < count; ++i) {
    buffer.AppendInteger(i);
  }
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(buffer.NextInteger(), i);
  }
  EXPECT_EQ(buffer.NextToken(), "");
}

TEST(ReplyBufferTest, FreeFunctionsUseTheThreadBuffer) {
  SetReply("x 7");
  EXPECT_EQ(ThreadReplyBuffer().Text(), "x 7");
  EXPECT_EQ(NextToken(), "x");
  AppendFloat(0.25);
  AppendByte(3);
  AppendInteger(-9);
  AppendToken("z");
  // NextToken consumed "x", so the appends go behind the unread "7".
  EXPECT_EQ(ReplyText(), "7 0.250000 3 -9 z");
  EXPECT_EQ(NextInteger(), 7);
  EXPECT_DOUBLE_EQ(NextFloat(), 0.25);
  // The token "3" is not "1", so it reads as false.
  EXPECT_FALSE(NextBoolean());
  EXPECT_EQ(RestOfReply(), "-9 z");
  EXPECT_EQ(ReplyText(), "");
}

// The acquisition thread parses instrument replies while the user
// interface thread parses files; neither may see the other's text.
TEST(ReplyBufferTest, EachThreadHasItsOwnBuffer) {
  SetReply("main 1");
  std::barrier bothLoaded(2);
  std::vector<std::string> seen[2];
  std::string initial[2];
  auto worker = [&](int index) {
    initial[index] = ReplyText();
    SetReply("worker" + std::to_string(index) + " " + std::to_string(index));
    // The barrier holds both threads until each has set its reply, so with one shared buffer both
    // would read the later SetReply.
    bothLoaded.arrive_and_wait();
    seen[index].push_back(NextToken());
    seen[index].push_back(NextToken());
    seen[index].push_back(NextToken());
  };
  std::thread first(worker, 0);
  std::thread second(worker, 1);
  first.join();
  second.join();

  for (int index = 0; index < 2; ++index) {
    // A new thread starts with an empty buffer, not the main thread's text.
    EXPECT_EQ(initial[index], "");
    EXPECT_EQ(seen[index], (std::vector<std::string>{"worker" + std::to_string(index),
                                                     std::to_string(index), ""}));
  }
  EXPECT_EQ(NextToken(), "main");
  EXPECT_EQ(NextInteger(), 1);
}

}  // namespace
