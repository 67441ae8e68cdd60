/*
 * Holds an ordered list of text items, filled either by parsing a separated text or by appending.
 * The list is emptied from the front by the ListNext readers, or all at once by TakeListText,
 * which joins the items with ',' and quotes them where needed. Parsing accepts ',' or '|' as a
 * delimiter, blanks between items, and double quotes with doubled quotes inside. The free
 * functions forward to one list shared by the whole program, so calls from different places work
 * on the same items.
 */
#include "common/value_list.h"

#include <utility>

#include "common/text_utils.h"

namespace {

constexpr char kQuote = '"';

// Blank and control characters separate items; NUL does not, so a byte
// string holding one survives.
bool IsBlankOrControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

bool IsDelimiter(char c) {
  return c == ',' || c == '|';
}

bool NeedsQuotes(std::string_view item) {
  if (item.empty()) {
    return true;
  }
  for (const char c : item) {
    if (IsBlankOrControl(c) || IsDelimiter(c) || c == kQuote) {
      return true;
    }
  }
  return false;
}

}  // namespace

void TValueList::SetListText(std::string_view text) {
  items_.clear();
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && IsBlankOrControl(text[i])) {
      ++i;
    }
  };

  skipBlanks();
  // Example: a, "b""c",, gives the items a, b"c, an empty item from the middle comma, and one more
  // empty item from the final comma.
  while (i < n) {
    std::string item;
    if (text[i] == kQuote) {
      // An unterminated quote takes the rest of the text.
      ++i;
      while (i < n) {
        if (text[i] == kQuote) {
          if (i + 1 < n && text[i + 1] == kQuote) {
            item += kQuote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      const std::size_t start = i;
      // Unquoted items also end at a blank, so "a b" gives two items without any delimiter.
      while (i < n && !IsBlankOrControl(text[i]) && !IsDelimiter(text[i])) {
        ++i;
      }
      item.assign(text.substr(start, i - start));
    }
    items_.push_back(std::move(item));

    skipBlanks();
    if (i < n && IsDelimiter(text[i])) {
      // A delimiter at the very end stands for one more, empty item.
      if (i + 1 == n) {
        items_.emplace_back();
      }
      ++i;
      skipBlanks();
    }
  }
}

void TValueList::ListAppend(std::string_view text) {
  items_.emplace_back(text);
}

void TValueList::ListAppendInteger(int64_t value) {
  items_.push_back(IntToText(value));
}

void TValueList::ListAppendByte(uint8_t value) {
  items_.push_back(IntToText(value));
}

std::string TValueList::TakeListText() {
  std::string text;
  for (std::size_t k = 0; k < items_.size(); ++k) {
    if (k > 0) {
      text += ',';
    }
    const std::string& item = items_[k];
    // Empty items are written as "" so they come back as an item when the text is parsed again.
    if (!NeedsQuotes(item)) {
      text += item;
      continue;
    }
    text += kQuote;
    for (const char c : item) {
      if (c == kQuote) {
        text += kQuote;
      }
      text += c;
    }
    text += kQuote;
  }
  items_.clear();
  return text;
}

std::string TValueList::ListNext() {
  // An exhausted list gives the empty text, which ListNextInteger reads as 0 and ListNextBoolean
  // as false.
  if (items_.empty()) {
    return {};
  }
  std::string item = std::move(items_.front());
  items_.pop_front();
  return item;
}

int32_t TValueList::ListNextInteger() {
  return TextToInt(ListNext());
}

bool TValueList::ListNextBoolean() {
  // Only the exact text "1" counts as true; "true" or "2" give false.
  return ListNext() == "1";
}

TValueList& ProgramValueList() {
  // Constructed on first use and kept for the rest of the program.
  static TValueList list;
  return list;
}

void SetListText(std::string_view text) {
  ProgramValueList().SetListText(text);
}
void ListAppend(std::string_view text) {
  ProgramValueList().ListAppend(text);
}
void ListAppendInteger(int64_t value) {
  ProgramValueList().ListAppendInteger(value);
}
void ListAppendByte(uint8_t value) {
  ProgramValueList().ListAppendByte(value);
}
std::string TakeListText() {
  return ProgramValueList().TakeListText();
}
std::string ListNext() {
  return ProgramValueList().ListNext();
}
int32_t ListNextInteger() {
  return ProgramValueList().ListNextInteger();
}
bool ListNextBoolean() {
  return ProgramValueList().ListNextBoolean();
}
