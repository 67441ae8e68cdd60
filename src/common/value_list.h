#pragma once

// An ordered list of texts read from and written as comma text: items are
// separated by commas (or by blanks and control characters); an item may
// be written in double quotes with inner double quotes doubled.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class TValueList {
 public:
  // Older files separate items with '|'; it counts as ',' outside quotes.
  void SetListText(std::string_view text);

  void ListAppend(std::string_view text);
  void ListAppendInteger(int64_t value);
  void ListAppendByte(uint8_t value);

  // The list as comma text; the list is emptied. An item is quoted when it
  // is empty or holds a blank, control character, ',', '|' or '"', so the
  // text always reads back into the same items.
  std::string TakeListText();

  // Removes and gives the first item; the empty text for an empty list.
  std::string ListNext();
  int32_t ListNextInteger();
  // True only for the item "1".
  bool ListNextBoolean();

  std::size_t Count() const { return items_.size(); }

 private:
  std::deque<std::string> items_;
};

// The program's one list. It belongs to the user interface thread; other
// threads make a TValueList of their own.
TValueList& ProgramValueList();

void SetListText(std::string_view text);
void ListAppend(std::string_view text);
void ListAppendInteger(int64_t value);
void ListAppendByte(uint8_t value);
std::string TakeListText();
std::string ListNext();
int32_t ListNextInteger();
bool ListNextBoolean();
