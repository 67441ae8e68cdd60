#pragma once

// Small texts the parameter sequences build again and again.

#include <string>
#include <string_view>

// "window01" .. "window10", "help01" .. "help10".
inline std::string NumberedKey(std::string_view stem, int n) {
  std::string key(stem);
  if (n < 10) {
    key += '0';
  }
  key += std::to_string(n);
  return key;
}

// A command and its argument, one blank between.
inline std::string CommandText(std::string_view command, std::string_view argument) {
  std::string text(command);
  text += ' ';
  text += argument;
  return text;
}
