#pragma once

// trivalonctl's "params" verbs: a parameter set read from an instrument into
// a parameter file, a file written to one instrument or (common settings
// only) to every active instrument of the device list, and the comparison of
// two sets. They run the editor's own sequences, so a file made here is the
// file the editor would have saved.

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_store.h"
#include "parameters/parameter_set.h"
#include "parameters/parameter_transfer.h"

class IUserPrompts;
class TLink;

using TSlotSelection = std::array<bool, kProgramSlots>;

// "0,3,5-7": numbers and ranges of slots 0..31, separated by commas. False
// with the reason for anything else (empty items, reversed ranges, numbers
// out of range).
bool ParseSlotList(std::string_view text, TSlotSelection& selection, std::string& problem);

struct TParamsArguments {
  enum class TVerb { Read, Write, Diff };
  TVerb Verb = TVerb::Read;
  int Address = 0;   // read, write
  std::string File;  // read, write (UTF-8 path)
  // diff: a file, or "@" and a bus address for the instrument's set.
  std::string Left, Right;
  TSlotSelection Slots{};
  bool SlotsGiven = false;
  bool AllActive = false;
  std::string List;  // --list; empty: the program's device list
  bool IgnoreSignature = false;
  bool Lenient = false;
  bool DryRun = false;
};

// Verb holds "params" and what follows it. False with the reason.
bool ParseParamsArguments(const std::vector<std::string>& verb, TParamsArguments& arguments,
                          std::string& problem);

struct TParamsContext {
  TLink& Link;
  IUserPrompts& Prompts;
  // Opens the link the first time an instrument is needed; false when the
  // port cannot be opened. A comparison of two files never calls it.
  std::function<bool()> OpenLink;
  TTransferOptions Transfer;  // help texts as the program settings have them
  std::string DeviceList;     // the program's device list file (UTF-8)
  std::ostream& Out;
  std::ostream& Err;
};

// The exit status (exit_codes.h).
int RunParams(const TParamsArguments& arguments, TParamsContext& context);

// Which common groups a file holds: every group with a COMMON key present,
// never the address, and not the passwords when they could not be read.
void SelectFileGroups(const TIniStore& file, bool passwordsUnreadable, TParameterSet& set);
