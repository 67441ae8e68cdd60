#pragma once

// Backup files: the parameter file layout with a complete COMMON section, one
// section per saved program and SECURITY (Info, Date, Signature).
//
// A restore sends exactly what was checked: the whole file is read and
// checked once, and the checked content is kept in memory (TBackupCheck::File)
// for the run, so an edit after the check cannot slip onto the wire.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_store.h"
#include "parameters/parameter_set.h"

// The longest command text a restore may send (the link frames no more).
inline constexpr std::size_t kMaxBackupCommandLength = 247;
// Download progress maximum: 1259, +256 for a LEVANTIS, +320 with help texts.
inline constexpr int kBackupCommonSteps = 11;
inline constexpr int kBackupProgramSteps = 39;
inline constexpr int kBackupLevantisProgramSteps = 8;
inline constexpr int kBackupHelpProgramSteps = 10;
int DownloadMaximum(int family, bool helpTexts);

// Colour of the message line.
enum class TVerdictColour { Black = 0, Red = 1, Grey = 2, Blue = 3 };

// "Signatur ungültig! ..." (-1), "Keine Signatur gefunden!" (0),
// "Signatur OK. ..." (1); translated.
QString VerdictText(int verdict);
TVerdictColour VerdictColour(int verdict);

struct TBackupCheck {
  std::string Path;  // as given
  // The checked content; restores read values only from here.
  TIniStore File;
  // Read at all (exists, readable, at most 4 MiB, no NUL byte).
  bool Readable = false;
  bool HasCommon = false;
  // Slots 0..31 that have a "PROGRAM nn" section, ascending.
  std::vector<int> Programs;
  // Keys of COMMON and of the program sections: the restore's progress
  // maximum (a full restore ends exactly there).
  int ValueCount = 0;
  int Verdict = 0;  // VerifySignature: -1 invalid, 0 none, 1 valid
  // From SECURITY/Info; HasInfo false for a file without it (family and
  // level then stay OKTAVIS 0 and mean nothing).
  bool HasInfo = false;
  std::string Info;
  TFamilyLevel FamilyLevel;
  std::string SerialNumber;  // empty when Info names none
  // "FILE:LINE: SECTION/key: reason", Windows-1252, by line. Any defect
  // refuses the file: nothing of it goes on the wire.
  std::vector<std::string> Defects;

  // The old result of the check: COMMON or a program section exists.
  bool HasSections() const { return HasCommon || !Programs.empty(); }
  // Fit for a restore (the signature is judged apart).
  bool Usable() const { return Readable && Defects.empty() && HasSections(); }
};

// Reads and checks the whole file. Defects (reason texts as written):
// "unreadable", "larger than 4 MiB", "NUL byte", "no COMMON or program
// section", "truncated" (last line without line end, or a line without '='
// inside a section), "duplicate section", "duplicate key", "unsafe value"
// (a byte 0..31, or a command of more than 247 characters), "program not
// 0..31" (COMMON/program).
TBackupCheck CheckBackupFile(const std::string& path);
// The same on bytes already read; Name stands for the file in defects.
TBackupCheck CheckBackupText(std::string_view bytes, std::string_view name);

// The message line after a check: the shortened path, a carriage return
// and the verdict text.
QString CheckMessage(const TBackupCheck& check);

// The set commands that restore one key of a section, in sending order,
// as a restore builds them (passwords unscrambled, units rebuilt, help
// pieces with their closing NUL, statistics only "0"/"1" items, numeric4
// only when not negative, "calibration" as "iw" alone: "dc" is not the
// key's; COMMON/program gives "sp n", profibus its "ps", which the restore
// sends only on consent). Section is "COMMON" or a program section; Slot
// its number. Empty when the key sends nothing (unknown keys, address,
// empty values). Unreadable passwords give nothing and set Unreadable.
std::vector<std::string> RestoreCommands(std::string_view section, int slot, std::string_view key,
                                         std::string_view value, bool* unreadable = nullptr);

// Blanks and control bytes off both ends. Unlike TrimText it keeps '_',
// which stands for a blank inside values ("__indented" help pieces, "_"
// statistics items).
std::string TrimBackupValue(std::string_view text);
// A plain decimal of at most nine characters (a leading '-' allowed) after
// TrimBackupValue; nothing else.
bool StrictBackupInteger(std::string_view text, int& value);

// The proposed backup file name (without extension, Windows-1252):
// "%0:s (%1:s)" with station and serial, the serial alone without a station
// name; '/' and bytes 0..31 become '_'.
std::string ProposedBackupName(std::string_view stationName, std::string_view serialNumber);

// A PLC's file name: the name itself when it denotes an existing file,
// else ParameterFolder/Name.txt (returned whether it exists or not).
std::string ResolvePlcRestorePath(const std::string& name, const std::string& parameterFolder);
