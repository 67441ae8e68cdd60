#include "message/event_text.h"

#include "message/event_file.h"

std::string EventDisplayText(std::string_view text, const TEventProgress& progress) {
  constexpr auto npos = std::string_view::npos;
  std::string out;
  out.reserve(text.size() * 2);
  const std::size_t lastEtx = text.rfind(kEventEtx);
  // The next TAB and ETX at or after the position, looked up again only once
  // the position has passed them: searching afresh for every field made a
  // file without ETX quadratic.
  auto next = [text](char c, std::size_t& found, std::size_t pos) {
    if (found != npos && found < pos) {
      found = text.find(c, pos);
    }
    return found;
  };
  // The first byte is the first record's STX.
  std::size_t pos = 1;
  std::size_t nextTab = text.find(kEventTab, pos);
  std::size_t nextEtx = text.find(kEventEtx, pos);
  int counter = 0;
  while (pos < text.size()) {
    const std::size_t tab = next(kEventTab, nextTab, pos);
    const std::size_t etx = next(kEventEtx, nextEtx, pos);
    if (tab == npos) {
      // A last record without ETX (cut off while being written) is shown up
      // to its end instead of being dropped.
      const std::size_t end = (lastEtx != npos && lastEtx >= pos) ? lastEtx : text.size();
      out.append(text.substr(pos, end - pos));
      break;
    }
    if (etx < tab) {
      out.append(text.substr(pos, etx - pos));
      out.push_back('\n');
      out.append(kEventSeparatorLength, '-');
      out.push_back('\n');
      // Past the ETX and the next record's STX.
      pos = etx + 2;
    } else {
      out.append(text.substr(pos, tab - pos));
      pos = tab + 1;
      out.append("    ");
      if (counter == 5 || counter == 7) {
        out.push_back('\n');
      }
      counter = counter == 7 ? -1 : counter + 1;
    }
    if (progress && pos < text.size()) {
      if (const std::size_t ahead = next(kEventEtx, nextEtx, pos); ahead != npos) {
        progress(static_cast<int>(ahead * 100 / text.size()));
      }
    }
  }
  out.append("\n\n");
  return out;
}
