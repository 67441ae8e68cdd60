#pragma once

// trivalonctl's "protocol" verbs: read one finished measurement into a
// protocol file as measurement operation writes it, check protocol files,
// and show what a protocol holds (its curve as CSV).

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/time_utils.h"

class TLink;
struct TLoadState;

struct TProtocolArguments {
  enum class TVerb { Read, Check, Dump };
  TVerb Verb = TVerb::Read;
  // read
  int Address = 0;
  std::string Data;  // --data; empty: the program's data folder (UTF-8)
  std::string List;  // --list; empty: the program's device list
  bool Uncompressed = false;
  int WaitSeconds = kDefaultWaitSeconds;
  // check: one or more; dump: one (UTF-8 paths)
  std::vector<std::string> Files;
  // dump
  bool Csv = false;
  char Decimal = '.';

  // Long enough for the slowest demo rhythm (six parts a minute).
  static constexpr int kDefaultWaitSeconds = 30;
};

// Verb holds "protocol" and what follows it. False with the reason.
bool ParseProtocolArguments(const std::vector<std::string>& verb, TProtocolArguments& arguments,
                            std::string& problem);

struct TProtocolVerbsContext {
  // "read" only: the link and its opening (false when the port cannot be
  // opened).
  TLink* Link = nullptr;
  std::function<bool()> OpenLink;
  // The program settings as the program would write with them.
  std::string DataFolder;  // UTF-8
  std::string DeviceList;  // UTF-8
  std::string UserName;    // the operator ("User"), Windows-1252
  bool ReadOnly = false;
  int GenerationFallback = -1;
  int BaudIndex = 0;
  // Local wall clock; empty: the system's.
  std::function<TSystemTime()> Clock;
  // One pause between two polls of "ms"; empty: sleeps.
  std::function<void(int milliseconds)> Pause;
  std::ostream* Out = nullptr;
  std::ostream* Err = nullptr;
};

// Polls of "ms" per second while "read" waits.
inline constexpr int kPollsPerSecond = 5;

// The exit status "protocol check" gives a file of this load state (higher
// is worse).
int ProtocolCheckStatus(const TLoadState& state);

// The exit status (exit_codes.h).
int RunProtocol(const TProtocolArguments& arguments, TProtocolVerbsContext& context);

// The text of a number that reads back as the same double, in the fewest
// digits; Decimal replaces the point.
std::string ShortestNumber(double value, char decimal = '.');
