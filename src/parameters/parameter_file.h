#pragma once

// Parameter files (".txt": COMMON, "PROGRAM nn", SECURITY) and single
// program files (".prg": one section "PROGRAM"), and their signature.
//
// Loading parses into a scratch set first and hands it over only whole, so
// a file that is refused changes nothing. What a lenient load would quietly
// turn into zeros is listed as findings ("FILE:LINE: SECTION/key: text").

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_store.h"
#include "parameters/parameter_set.h"

inline constexpr std::size_t kMaxParameterFileSize = 4u * 1024u * 1024u;
inline constexpr std::string_view kCommonSection = "COMMON";
inline constexpr std::string_view kSecuritySection = "SECURITY";
inline constexpr std::string_view kProgramFileSection = "PROGRAM";
// "PROGRAM 00" .. "PROGRAM 31".
std::string ProgramSectionName(int slot);

// Fixed for good: every signature the program ever wrote depends on it.
inline constexpr uint32_t kSignatureStart = 0xFFFFFFFFu;

// What the file code needs besides the set.
struct TParameterFileOptions {
  bool HelpTexts = false;  // "Hilfstexte speichern"
  // SECURITY/Date of a save; empty: the local clock (NowSeconds).
  std::function<int32_t()> Now;
};

enum class TLoadResult {
  Loaded,      // possibly with findings
  Unreadable,  // missing, unreadable, too large or holding NUL bytes
  NoSection,   // neither COMMON nor a program section
};

struct TLoadReport {
  TLoadResult Result = TLoadResult::Loaded;
  std::vector<std::string> Findings;  // "FILE:LINE: SECTION/key: text", Windows-1252
  bool PasswordsUnreadable = false;   // the passwords group must not be selected
  // The groups whose COMMON keys the file holds (by TGroup; never DateTime,
  // never Passwords when they are unreadable).
  std::array<bool, kGroupCount> Groups{};
};

// Into Set (whose slots the caller has cleared and whose common part holds
// the editor's defaults): family and level from SECURITY/Info, COMMON, the
// 32 program sections. Set changes only when the result is Loaded. Slots the
// file holds become present, not selected; absent slots take the defaults of
// the file's family and level. Without a COMMON section the common settings
// stay as they are; Set.Groups is not touched (see TLoadReport::Groups).
// Findings are sorted by line; FILE is Path as given.
TLoadReport LoadParameterFile(const std::string& path, TParameterSet& set,
                              const TParameterFileOptions& options);
// Merges into the file (keys written now replace theirs; a rewritten program
// section first loses the table's keys), then Info, Date and no Signature.
// False when the file could not be written.
bool SaveParameterFile(const std::string& path, const TParameterSet& set,
                       const TParameterFileOptions& options);
// Same, on a store (the backup and the tools write through it).
void StoreParameterSet(TIniStore& file, const TParameterSet& set,
                       const TParameterFileOptions& options);
// The reading half on a store; Name is what findings call the file, and
// their lines are those of the store's text as it would be written.
TLoadReport ReadParameterSet(const TIniStore& file, std::string_view name, TParameterSet& set,
                             const TParameterFileOptions& options);

// Section "PROGRAM" of a ".prg" file into the slot (present, not selected).
TLoadReport LoadProgramFile(const std::string& path, TParameterSet& set, int slot,
                            const TParameterFileOptions& options);
// The file holds the slot alone afterwards; the slot becomes present.
bool SaveProgramFile(const std::string& path, TParameterSet& set, int slot,
                     const TParameterFileOptions& options);

void ReadProgramSection(const TIniStore& file, std::string_view section, TParameterSet& set,
                        int slot, const TParameterFileOptions& options);
void WriteProgramSection(TIniStore& file, std::string_view section, const TParameterSet& set,
                         int slot, const TParameterFileOptions& options);

// The whole file; false when it is missing, unreadable, larger than
// kMaxParameterFileSize or holds NUL bytes (a binary file is no parameter
// file).
bool ReadParameterBytes(const std::string& path, std::string& bytes);

int32_t ComputeSignature(const TIniStore& file);
// 0 no signature, 1 valid, -1 invalid.
int VerifySignature(const TIniStore& file);
// Reads the file; -1 also when it cannot be read.
int VerifySignatureFile(const std::string& path);

// "Die Datei "%s" existiert bereits! ..." with the file name without folder.
QString MergeIntoExistingQuestion(const std::string& path);
