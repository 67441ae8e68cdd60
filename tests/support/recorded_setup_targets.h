/*
 * Stores the last value passed to each setter and counts the link and channel calls, so tests see
 * both what was applied and how often.
 */
#pragma once

// Keeps what the settings applied, so tests can check it.

#include "settings/setup_logic.h"

class TRecordedSetupTargets : public ISetupTargets {
 public:
  void ConfigureLink(const TLinkConfig& link) override {
    Link = link;
    ++LinkCalls;
  }
  void ConfigureChannel(const TChannelSettings& channel) override {
    Channel = channel;
    ++ChannelCalls;
  }
  void SetDisplayFormat(const TDisplayFormat& format) override { Format = format; }
  void SetLanguage(int languageIndex) override { Language = languageIndex; }
  void SetHelpLanguage(int helpLanguage) override { HelpLanguage = helpLanguage; }

  TLinkConfig Link;
  TChannelSettings Channel;
  TDisplayFormat Format;
  // These are the values before any call, so a test expecting Language 1 cannot tell an applied 1
  // from no call at all.
  int Language = 1;
  int HelpLanguage = 0;
  int LinkCalls = 0;
  int ChannelCalls = 0;
};
