/*
 * Compares two parameter stores key by key and produces one row for each key that either side has.
 * It first gathers the compared sections from both stores under canonical names, then walks each
 * section: first the left store's keys in file order, then the keys only the right store has.
 * Section and key names match without regard to case. Names, units and help texts must match
 * exactly. Other values are compared field by field, so differently written numbers and missing
 * trailing fields can still count as equal. Passwords are unscrambled for the comparison, and
 * their rows carry only marks.
 */
#include "parameters/parameter_diff.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "common/scramble.h"
#include "common/text_utils.h"
#include "parameters/parameter_file.h"

namespace {

// ASCII case-folding byte by byte, and the lengths must match, so "Common" equals "COMMON" but not
// "COMMON ".
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The canonical name of a section that takes part, or nothing.
std::optional<std::string> ComparedSection(std::string_view name) {
  if (SameName(name, kCommonSection)) {
    return std::string(kCommonSection);
  }
  if (SameName(name, kProgramFileSection)) {
    return std::string(kProgramFileSection);
  }
  // Every slot's section name is generated and tried in turn. A name that matches nothing returns
  // nullopt, and that section is left out of the comparison.
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    const std::string section = ProgramSectionName(slot);
    if (SameName(name, section)) {
      return section;
    }
  }
  return std::nullopt;
}

// Keys of a section in file order, each once (the store reads the first of
// duplicates, so the later ones mean nothing).
std::vector<std::string> UniqueKeys(const TIniStore& store, std::string_view section) {
  std::vector<std::string> keys;
  for (std::string& key : store.ReadSection(section)) {
    // Duplicates are found without regard to case, so "Name" after "name" is dropped.
    const bool seen = std::any_of(keys.begin(), keys.end(),
                                  [&key](const std::string& k) { return SameName(k, key); });
    if (!seen) {
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

enum class TValueKind { Fields, List, Text };

TValueKind KindOf(std::string_view section, std::string_view key) {
  // Any six-character key that starts with "help", such as "help03", is text. "units" is text only
  // in the common section.
  if (SameName(key, "name") || (key.size() == 6 && SameName(key.substr(0, 4), "help")) ||
      (SameName(section, kCommonSection) && SameName(key, "units"))) {
    return TValueKind::Text;
  }
  if (SameName(key, "statistics") || SameName(key, "values-g") || SameName(key, "values-n") ||
      SameName(key, "values-5")) {
    return TValueKind::List;
  }
  return TValueKind::Fields;
}

// Runs of separators give no empty fields: "1,,2" split on "," gives "1" and "2". Leading and
// trailing separators are ignored, and empty text gives no fields at all.
std::vector<std::string> SplitFields(std::string_view text, std::string_view separators) {
  std::vector<std::string> fields;
  std::string field;
  for (const char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      if (!field.empty()) {
        fields.push_back(std::move(field));
        field.clear();
      }
    } else {
      field += c;
    }
  }
  if (!field.empty()) {
    fields.push_back(std::move(field));
  }
  return fields;
}

// A number in the general number text (sign, digits, '.' or ',', exponent
// 'E', 'e' or '^'); anything else is compared as text.
bool LooksNumeric(std::string_view text) {
  // At least one digit is needed in the integer or the fraction part, so "-" and "." alone fail.
  // An exponent mark needs digits after it: "1e" fails, "1.5e-3" and ",5" pass. Nothing may
  // follow.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    ++i;
  }
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    ++i;
    digits = true;
  }
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      digits = true;
    }
  }
  if (!digits) {
    return false;
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == '^')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
    }
    if (i == start) {
      return false;
    }
  }
  return i == text.size();
}

bool SameField(const std::string& a, const std::string& b) {
  if (a == b) {
    return true;
  }
  // TextToFloat is reached only when both sides look numeric, so "10.0" equals "10.000000" while
  // "abc" against "abd" stays a text comparison.
  return LooksNumeric(a) && LooksNumeric(b) && TextToFloat(a) == TextToFloat(b);
}

// Equal as the program would read them: "10.0" and "10.000000", "1 0" and
// "1" (a missing trailing field reads as 0), "1,0" and "1|0" in a list.
bool SameValue(std::string_view section, std::string_view key, const std::string& left,
               const std::string& right) {
  const TValueKind kind = KindOf(section, key);
  if (kind == TValueKind::Text) {
    return left == right;
  }
  // Lists split on blanks, commas and "|". Every other kind splits only on blanks.
  std::vector<std::string> a = SplitFields(left, kind == TValueKind::List ? " ,|" : " ");
  std::vector<std::string> b = SplitFields(right, kind == TValueKind::List ? " ,|" : " ");
  const std::size_t count = std::max(a.size(), b.size());
  // Padding the shorter side with "0" makes "1 0" equal "1": b becomes {"1","0"}. Two empty values
  // give no fields at all and count as equal.
  a.resize(count, "0");
  b.resize(count, "0");
  return std::equal(a.begin(), a.end(), b.begin(), SameField);
}

bool IsPasswords(std::string_view section, std::string_view key) {
  return SameName(section, kCommonSection) && SameName(key, "passwords");
}

TParameterDifference Compare(const std::string& section, const std::string& key,
                             const TIniStore& left, std::string_view leftSection,
                             const TIniStore& right, std::string_view rightSection) {
  TParameterDifference row;
  row.Section = section;
  row.Key = key;
  // An empty section name means the store lacks that section, so the key counts as missing on that
  // side.
  const bool inLeft = !leftSection.empty() && left.ValueExists(leftSection, key);
  const bool inRight = !rightSection.empty() && right.ValueExists(rightSection, key);
  // The store trims blanks; TrimText would also eat a trailing "_" of a list.
  const std::string a = inLeft ? left.ReadString(leftSection, key, "") : std::string();
  const std::string b = inRight ? right.ReadString(rightSection, key, "") : std::string();
  if (IsPasswords(section, key)) {
    // Two damaged values both read as no passwords; only then do the
    // scrambled texts themselves decide.
    const std::string plainA = UnscrambleText(a);
    const std::string plainB = UnscrambleText(b);
    const bool same =
        inLeft && inRight &&
        (plainA.empty() && plainB.empty() ? a == b : SameValue(section, key, plainA, plainB));
    row.Differs = !same;
    const std::string_view mark = same ? kPasswordsSame : kPasswordsDiffer;
    // A side that lacks the key shows an empty cell rather than a mark, so it is visible which
    // side has no passwords.
    row.Left = inLeft ? std::string(mark) : std::string();
    row.Right = inRight ? std::string(mark) : std::string();
    return row;
  }
  row.Left = a;
  row.Right = b;
  // A key missing on either side always differs, even when the side that has it holds an empty
  // value.
  row.Differs = !(inLeft && inRight && SameValue(section, key, a, b));
  return row;
}

// The spelling of a section as the store has it, empty when it has none.
std::string StoredSection(const TIniStore& store, std::string_view canonical) {
  // The first section matching without regard to case gives the spelling used for every later read
  // from that store.
  for (const std::string& name : store.ReadSections()) {
    if (SameName(name, canonical)) {
      return name;
    }
  }
  return {};
}

void CompareSection(const std::string& section, const TIniStore& left, const TIniStore& right,
                    std::vector<TParameterDifference>& rows) {
  const std::string leftSection = StoredSection(left, section);
  const std::string rightSection = StoredSection(right, section);
  std::vector<std::string> leftKeys;
  if (!leftSection.empty()) {
    leftKeys = UniqueKeys(left, leftSection);
  }
  // Left keys come first in their file order. Right keys are added only when no left key matches
  // them without regard to case, so each key appears once.
  for (const std::string& key : leftKeys) {
    rows.push_back(Compare(section, key, left, leftSection, right, rightSection));
  }
  if (rightSection.empty()) {
    return;
  }
  for (const std::string& key : UniqueKeys(right, rightSection)) {
    const bool inLeft = std::any_of(leftKeys.begin(), leftKeys.end(),
                                    [&key](const std::string& k) { return SameName(k, key); });
    if (!inLeft) {
      rows.push_back(Compare(section, key, left, leftSection, right, rightSection));
    }
  }
}

}  // namespace

std::vector<TParameterDifference> CompareParameterStores(const TIniStore& left,
                                                         const TIniStore& right) {
  std::vector<std::string> sections;
  // Sections keep the order in which they are first seen, left store before right. Canonical names
  // merge different spellings of the same section into one entry.
  auto collect = [&sections](const TIniStore& store) {
    for (const std::string& name : store.ReadSections()) {
      const std::optional<std::string> section = ComparedSection(name);
      if (section && std::find(sections.begin(), sections.end(), *section) == sections.end()) {
        sections.push_back(*section);
      }
    }
  };
  collect(left);
  collect(right);
  std::vector<TParameterDifference> rows;
  for (const std::string& section : sections) {
    CompareSection(section, left, right, rows);
  }
  return rows;
}

bool AnyDifference(const std::vector<TParameterDifference>& rows) {
  // An empty list has no difference.
  return std::any_of(rows.begin(), rows.end(),
                     [](const TParameterDifference& row) { return row.Differs; });
}
