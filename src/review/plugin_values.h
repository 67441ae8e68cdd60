#pragma once

// The records plug-ins leave in a protocol ("PLUGIN"n): found by name
// without regard to case, their lines split into tokens as the plug-ins
// write them. The browser's pages and the printed page read them alike.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/protocol_data.h"
#include "review/protocol_browser.h"

const TPluginSection* FindPluginSection(const TProtocolData& data, int n);
// The first entry of that key (as an INI reader finds it); empty when none.
std::string PluginValue(const TPluginSection& section, std::string_view key);
bool HasPluginKey(const TPluginSection& section, std::string_view key);
// Cut to the length of a name text.
QString Bounded(std::string_view ansi);
// A plug-in's line split at blanks, each token with '_' as blank. Unlike
// the reply buffer, a lone '_' stays a token of its own that reads empty:
// plug-ins write it for "no unit".
std::vector<std::string> PluginTokens(std::string_view text);
// One "Value"k of a plug-in: kind, value (not for kind 0), unit, caption.
TPluginValue ReadPluginValue(const std::string& text);
