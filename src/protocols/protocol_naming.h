#pragma once

// Where a measurement protocol goes and what it is called:
//   DataFolder/YYYY/MMDD/Component/stem[#n]@serial.txt
// with stem = Batch~Index, or Index alone when the batch is empty. The
// acquisition and the extraction build their paths here, so both agree.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/ini_store.h"
#include "common/time_utils.h"

struct TDeviceEntry;

// What the result reply ("br", or "ge" + "rp") says about the measurement.
// Texts are Windows-1252 with '_' already turned into blanks.
struct TResultReply {
  int32_t Program = 0;
  std::string ProgramName;  // cut to 13 characters and trimmed
  int32_t Piece = 0;
  int32_t Result = 0;  // 0 IO, anything else NIO
  std::string Batch;   // empty for generation 0
  std::string Serial;  // empty for generation 0
};

// '"', '#', '*', '/', ':', '?', '@', '\', '~' and the control bytes 0..31
// become '_'; '<', '>' and '|' stay.
std::string SanitizeName(std::string_view name);

// The acquisition evaluates every index mode; the extraction takes modes 4
// and 5 as mode 6.
enum class TNamingRules { Acquisition, Extraction };

// Works out Component, Batch and Index for one measurement from the entry's
// modes, the reply and the time of reading, and stores them into the entry
// (its previous texts are the base of the running numbers).
void WorkOutNames(TDeviceEntry& entry, const TResultReply& reply, const TSystemTime& time,
                  TNamingRules rules);

// A protocol's place. Every part is UTF-8 (the file system's form of the
// Windows-1252 names).
struct TProtocolPath {
  std::string Folder;  // ends with '/'
  std::string Stem;    // "K12~0007"
  std::string Serial;  // instrument serial number
  int Copy = 0;        // n of "#n"; 0 = none

  // Folder + Stem [+ "#" + Copy] + "@" + Serial + ".txt".
  std::string FileName() const;
};

// WorkOutNames, then the folder below DataFolder (created with every missing
// parent) and the first free "#n" name. False when the folder cannot be
// created; the names are stored into the entry all the same.
bool MakeProtocolPath(const std::string& dataFolder, TDeviceEntry& entry, const TResultReply& reply,
                      const TSystemTime& time, TNamingRules rules, TProtocolPath& path);

// Publishes Store under Path's name without ever replacing a file: when the
// name was taken since the search, the next free "#n" is tried. Path names
// the file written. Saved or Failed (never Taken).
TIniStore::TNewFileResult PublishProtocol(const TIniStore& store, TProtocolPath& path);
