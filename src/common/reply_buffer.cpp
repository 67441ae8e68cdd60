/*
 * Implements the token buffer. SetReply loads a text, and NextToken and its typed forms take
 * blank-separated tokens from the front by advancing position_. The Append functions add tokens at
 * the end, after first erasing the part already taken. The free functions forward to a
 * thread_local buffer, so each thread parses only its own.
 */
#include "common/reply_buffer.h"

#include <utility>

#include "common/text_utils.h"

namespace {

// '_' counts as a blank because it stands for a blank inside a token.
bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32 || c == '_';
}

}  // namespace

// The text is copied before text_ is replaced, since it may view this very buffer.
void TReplyBuffer::SetReply(std::string_view text) {
  std::string copy(text);
  text_ = std::move(copy);
  position_ = 0;
}

std::string TReplyBuffer::NextToken() {
  while (position_ < text_.size() && text_[position_] == ' ') {
    ++position_;
  }
  // When the buffer is exhausted it is reset, so a later Append starts from an empty text.
  if (position_ >= text_.size()) {
    text_.clear();
    position_ = 0;
    return {};
  }
  std::size_t end = text_.find(' ', position_);
  if (end == std::string::npos) {
    end = text_.size();
  }
  const std::string token = TokenToText(std::string_view(text_).substr(position_, end - position_));

  // The rest after the separating blank is trimmed as a whole: at its front
  // by moving the read position, at its end by shortening the text.
  position_ = end < text_.size() ? end + 1 : end;
  // Trimming also drops '_' at the ends of the rest: " 12 ab_c_ " gives "12" and leaves "ab_c",
  // whose token is "ab c".
  while (position_ < text_.size() && IsTrimmed(text_[position_])) {
    ++position_;
  }
  std::size_t last = text_.size();
  while (last > position_ && IsTrimmed(text_[last - 1])) {
    --last;
  }
  text_.resize(last);
  return token;
}

int32_t TReplyBuffer::NextInteger() {
  return TextToInt(NextToken());
}

bool TReplyBuffer::NextBoolean() {
  return NextToken() == "1";
}

double TReplyBuffer::NextFloat() {
  return TextToFloat(NextToken());
}

std::string TReplyBuffer::RestOfReply() {
  // TrimText drops blanks, control bytes and '_' at both ends; a '_' inside the text stays as
  // written.
  std::string rest = TrimText(Text());
  text_.clear();
  position_ = 0;
  return rest;
}

void TReplyBuffer::AppendToken(std::string_view text) {
  // Text may view this buffer (Text() passed back in); copy it before the
  // buffer moves.
  const std::string token(text);
  // Erasing the taken part keeps text_ from holding bytes already parsed once a line is being
  // built.
  if (position_ > 0) {
    text_.erase(0, position_);
    position_ = 0;
  }
  text_ += ' ';
  text_ += token;
}

void TReplyBuffer::AppendInteger(int64_t value) {
  AppendToken(IntToText(value));
}

void TReplyBuffer::AppendByte(uint8_t value) {
  AppendToken(IntToText(value));
}

void TReplyBuffer::AppendFloat(double value) {
  AppendToken(FloatToFixed(6, value));
}

std::string_view TReplyBuffer::Text() const {
  return std::string_view(text_).substr(position_);
}

TReplyBuffer& ThreadReplyBuffer() {
  thread_local TReplyBuffer buffer;
  return buffer;
}

void SetReply(std::string_view text) {
  ThreadReplyBuffer().SetReply(text);
}
std::string NextToken() {
  return ThreadReplyBuffer().NextToken();
}
int32_t NextInteger() {
  return ThreadReplyBuffer().NextInteger();
}
bool NextBoolean() {
  return ThreadReplyBuffer().NextBoolean();
}
double NextFloat() {
  return ThreadReplyBuffer().NextFloat();
}
std::string RestOfReply() {
  return ThreadReplyBuffer().RestOfReply();
}
void AppendToken(std::string_view text) {
  ThreadReplyBuffer().AppendToken(text);
}
void AppendInteger(int64_t value) {
  ThreadReplyBuffer().AppendInteger(value);
}
void AppendByte(uint8_t value) {
  ThreadReplyBuffer().AppendByte(value);
}
void AppendFloat(double value) {
  ThreadReplyBuffer().AppendFloat(value);
}
std::string ReplyText() {
  return std::string(ThreadReplyBuffer().Text());
}
