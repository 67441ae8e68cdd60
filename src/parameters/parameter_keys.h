#pragma once

// The one table of parameter keys: file key, query and set command, when the
// key applies, its read default, and the formatter and parser of its value
// text. The file code, the transfer sequences and the diff all walk it, so a
// key's text is the same in a file, on the wire and in a backup.
//
// Value texts: fields separated by one blank; integers plain, flags "1"/"0",
// floats with six decimals and a point; text fields with blanks as '_'.
// Parsing never fails: missing trailing fields read as 0 or false. The
// checked parse (ParseProgramValueChecked) reports what a lenient parse
// would silently turn into numbers.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "parameters/parameter_set.h"

// When a key is written (and read, for the window keys and numeric4).
enum class TKeyCondition {
  Always,
  WindowFunctions,  // function 0..3
  HelpTexts,        // function 0..3 and "Hilfstexte speichern"
  OktavisOnly,
  LevantisOnly,
};

struct TProgramKeyDef {
  std::string_view Key;    // "window01" .. "window10", "help01" .. "help10" each a row
  std::string_view Query;  // two letters; empty when the sequence builds it
  std::string_view Set;
  std::string_view Selector;  // fixed first argument ("0"/"1"), or empty
  int Window = 0;             // 1..10 for the window and help rows
  TKeyCondition Condition = TKeyCondition::Always;
  int MinLevel = 0;  // limit: 2, limit2: 4
  std::string_view ReadDefault;
};

// Program keys in file order (the order WriteProgramSection writes them).
// Query and Set are the instrument's letters; the sequence adds what a row
// does not hold: the slot (name), the window (window/help rows, statistics),
// the piece (help) or the entry (values-g, values-n, values-5, one command
// per entry).
std::span<const TProgramKeyDef> ProgramKeys();
// Names compare without regard to case; nullptr for a key not in the table.
const TProgramKeyDef* FindProgramKey(std::string_view key);

// Whether a key is written to a file for a program of this family and
// function (window, statistics and help keys are read under the same
// condition; numeric4 too).
bool ProgramKeyInFile(const TProgramKeyDef& def, int family, int function, bool helpTexts);
// Whether a file's key is read: as written, except that the LEVANTIS keys
// are read whatever the family (missing ones give zeros).
bool ProgramKeyReadFromFile(const TProgramKeyDef& def, int family, int function, bool helpTexts);

// The value text of a key as a file stores it (for "calibration" the
// interval alone, empty when negative; "timeout" empty when negative).
std::string FormatProgramValue(const TProgramRec& program, std::string_view key, int family);
std::string FormatProgramValue(const TProgramRec& program, const TProgramKeyDef& def, int family);
// Parses a value text into the program (for "calibration" interval, day,
// month, year). The name is taken whole, '_' included, cut to 13. An empty
// numeric4, limit or limit2 is -1 (not available), as instruments without
// the setting answer with nothing. calibration-x is read in the layout of
// the program's X sensor, so input-x goes first.
void ParseProgramValue(TProgramRec& program, std::string_view key, std::string_view text,
                       int family);
void ParseProgramValue(TProgramRec& program, const TProgramKeyDef& def, std::string_view text,
                       int family);

// What a checked parse found wrong with one value; empty when nothing.
struct TValueFinding {
  std::string Text;  // e.g. "field 3: not a number"
};
// Like ParseProgramValue, but a field that is not a number, a flag not 0/1,
// a code outside its table, a non-finite float or one of 1e9 or more is
// reported (the program still takes the lenient result).
// The findings are "field 3: not a number", "field 2: 9 outside its table",
// "item 4: flag not 0/1", ... joined by "; ". calibration-x is checked in the
// analog layout here (no program to tell the sensor).
std::string CheckProgramValue(std::string_view key, std::string_view text, int family);
// Parse and check in one pass (what the file loading uses): the findings of
// CheckProgramValue, in the layout of the program being filled.
std::string ParseProgramValueChecked(TProgramRec& program, const TProgramKeyDef& def,
                                     std::string_view text, int family);

// COMMON keys in file order.
struct TCommonKeyDef {
  std::string_view Key;
  std::string_view Query;
  std::string_view Set;
  TGroup Group;
  // "program" belongs to no group (its Group is DateTime, which a file
  // never holds): it is written whenever the active-program field is set.
  bool Grouped = true;
  std::string_view ReadDefault{};  // the text a missing key reads as
  bool KeepWhenMissing = false;    // "none": a missing key leaves the value alone
};
std::span<const TCommonKeyDef> CommonKeys();
const TCommonKeyDef* FindCommonKey(std::string_view key);

// Where a common value goes: a file keeps the editor's nine display flags
// and scrambled passwords; an instrument its own display order and plain
// passwords.
enum class TValueForm { File, Wire };

std::string FormatCommonValue(const TCommonSettings& common, std::string_view key, TValueForm form,
                              int family);
// Passwords: File "0000 0000 0000 1" (four digits each) scrambled, Wire the
// plain integers. Display: File the nine flags in editor order, Wire six
// (OKTAVIS) or eight (LEVANTIS) in the instrument's; the flags an instrument
// does not send keep their values on parsing. An empty unit is "XXXX".
// "program" is the active program's number, empty when the field is.
//
// False when the value cannot be taken (passwords that do not unscramble):
// the passwords then read "0000" three times and inactive.
bool ParseCommonValue(TCommonSettings& common, std::string_view key, std::string_view text,
                      TValueForm form, int family);
// Same, appending what CheckCommonValue reports to Findings ("passwords
// unreadable" for a File value that does not unscramble).
bool ParseCommonValueChecked(TCommonSettings& common, std::string_view key, std::string_view text,
                             TValueForm form, int family, std::string& findings);
std::string CheckCommonValue(std::string_view key, std::string_view text, TValueForm form,
                             int family);

// The help text of a window split into its ten pieces (missing ones empty)
// and the piece a "hg" reply makes.
inline constexpr int kHelpPieces = 10;
std::array<std::string, kHelpPieces> SplitHelpText(std::string_view help);
std::string HelpPieceFromReply(std::string_view reply);
// Joins pieces made by HelpPieceFromReply, without trailing '|'.
std::string JoinHelpPieces(std::span<const std::string> pieces);
