#pragma once

// The reply token buffer: instrument replies and file lines are loaded with
// SetReply and taken apart from the front. Tokens are separated by blanks;
// a blank inside a token is written as '_'.
//
// Each thread that parses owns its own buffer (the acquisition thread and
// the user interface thread must never share one): the free functions below
// work on the calling thread's buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TReplyBuffer {
 public:
  void SetReply(std::string_view text);

  // The next token with '_' turned back into blanks; the empty text when
  // the buffer is exhausted.
  std::string NextToken();
  int32_t NextInteger();
  // True only for the token "1".
  bool NextBoolean();
  double NextFloat();
  // Everything not yet taken, trimmed; empties the buffer.
  std::string RestOfReply();

  // Appends a blank and Text, so a line built from an empty buffer starts
  // with a blank (which NextToken skips). Callers pass texts through
  // TextToToken first so that a text with blanks stays one token.
  void AppendToken(std::string_view text);
  void AppendInteger(int64_t value);
  void AppendByte(uint8_t value);
  // Six decimals and a '.'.
  void AppendFloat(double value);

  // The part of the buffer not yet taken.
  std::string_view Text() const;

 private:
  // Tokens are taken by moving a read position, so parsing a long reply
  // costs linear time.
  std::string text_;
  std::size_t position_ = 0;
};

// The calling thread's buffer.
TReplyBuffer& ThreadReplyBuffer();

void SetReply(std::string_view text);
std::string NextToken();
int32_t NextInteger();
bool NextBoolean();
double NextFloat();
std::string RestOfReply();
void AppendToken(std::string_view text);
void AppendInteger(int64_t value);
void AppendByte(uint8_t value);
void AppendFloat(double value);
std::string ReplyText();
