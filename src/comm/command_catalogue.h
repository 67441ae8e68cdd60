#pragma once

// The two-letter commands the instruments understand, with the German
// description shown in messages about them.

#include <QString>
#include <span>
#include <string_view>

struct TCommandEntry {
  const char* Code;         // two lower-case letters
  const char* Description;  // German, UTF-8, untranslated
};

// Every entry, sorted by code.
std::span<const TCommandEntry> CommandCatalogue();

// The translated description of the command's first two characters
// (case-sensitive); "Unbekannter Befehl" for anything else.
QString CommandDescription(std::string_view command);
