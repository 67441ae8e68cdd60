#pragma once

// "acquire": measurement operation without a window. The same session and
// acquisition thread as the program's measurement window run on the tool's
// event loop; each kept protocol is a line on standard output, the messages
// go to standard error.

#include <QString>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "measurement/aux_channel.h"
#include "measurement/sample_session.h"
#include "settings/setup_logic.h"

class IUserPrompts;
class TLink;

struct TAcquireArguments {
  std::string List;  // --list; empty: the program's device list (UTF-8)
  std::string Data;  // --data; empty: the program's data folder (UTF-8)
  int Seconds = 0;   // --seconds; 0: until SIGINT or SIGTERM
};

// Verb[0] is "acquire"; false with the problem for the usage message.
bool ParseAcquireArguments(const std::vector<std::string>& verb, TAcquireArguments& arguments,
                           std::string& problem);

struct TAcquireContext {
  TLink* Link = nullptr;
  IUserPrompts* Prompts = nullptr;
  // Opens the port once and closes it again: false when it cannot be opened.
  std::function<bool()> CheckPort;
  // The program settings of a run; the data folder is replaced by --data.
  TSampleSettings Settings;
  std::string DeviceList;  // UTF-8
  // True once the run is to end (a signal).
  std::function<bool()> Interrupted;
  // Called right after the run started, with the session (tests).
  std::function<void(TSampleSession&)> Started;
  std::ostream* Out = nullptr;
  std::ostream* Err = nullptr;
  // The auxiliary channel as the settings have it ("Remote" off: none); a
  // host may pause, continue and end the run over it.
  TChannelSettings Channel;
  TAuxAccess ChannelAccess;
  std::function<std::string(int number)> ChannelPorts;
};

// 0 ended in order; 7 no instrument took part; 9 the port cannot be opened;
// 10 no data folder; 12 the list given cannot be read; 17 the disk filled up
// or the data folder cannot be used.
int RunAcquire(const TAcquireArguments& arguments, TAcquireContext& context);
