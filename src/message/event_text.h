#pragma once

// Turns the unscrambled event file into the text of the event list.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Length of the dashed line between two events.
inline constexpr std::size_t kEventSeparatorLength = 103;

// Called after every step with the share of the text done, 0..100.
using TEventProgress = std::function<void(int percent)>;

// Display text of the whole event file, in Windows-1252 like the file. Fields
// are followed by four blanks; a field counter that runs -1..7 across all
// records (it is not reset per record) breaks the line after its 5th and 7th
// step; each record but the last ends with a dashed line.
std::string EventDisplayText(std::string_view text, const TEventProgress& progress = {});
