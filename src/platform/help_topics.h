#pragma once

// Help topic numbers: each is the page "<topic>.html" of the help (topic 0 is
// "index.html"). Thousands and hundreds name the window, the last digits a
// part of it; a dialog with pages opens its own topic + page index + 1, so
// its pages must follow it without gaps.

#include <array>
#include <functional>

// Opens the help window at a topic; windows get one from the program.
using THelpTopicOpener = std::function<void(int topic)>;

// The widget property that names a window's topic for F1.
inline constexpr char kHelpTopicProperty[] = "helpTopic";

inline constexpr int kHelpContents = 0;
inline constexpr int kHelpMainWindow = 1100;
inline constexpr int kHelpAbout = 1110;

// "Voreinstellungen" and its pages.
inline constexpr int kHelpSetup = 1200;
inline constexpr int kHelpSetupInternational = 1201;
inline constexpr int kHelpSetupStorage = 1202;
inline constexpr int kHelpSetupDisplay = 1203;
inline constexpr int kHelpSetupInterfaces = 1204;
inline constexpr int kHelpSetupUser = 1205;
inline constexpr int kHelpSetupActions = 1206;

inline constexpr int kHelpLogging = 1300;
inline constexpr int kHelpCommandLine = 1310;
inline constexpr int kHelpProtocolBatch = 2300;
inline constexpr int kHelpDeviceSearch = 3200;
inline constexpr int kHelpAddress = 3210;
inline constexpr int kHelpQuery = 3220;

// "Eigenschaften" of a station and its pages.
inline constexpr int kHelpStation = 3300;
inline constexpr int kHelpStationGeneral = 3301;
inline constexpr int kHelpStationOperation = 3302;
inline constexpr int kHelpStationStatistics = 3303;
inline constexpr int kHelpStationOptions = 3304;

inline constexpr int kHelpConfirm = 4701;
inline constexpr int kHelpPassword = 4702;
inline constexpr int kHelpFamily = 4703;
inline constexpr int kHelpHelpText = 4704;

// The parameter editor and its pages.
inline constexpr int kHelpParameter = 4300;
inline constexpr int kHelpParameterBasic = 4301;
inline constexpr int kHelpParameterAccess = 4302;
inline constexpr int kHelpParameterOptions = 4303;
inline constexpr int kHelpParameterPrograms = 4304;

// "Mit Gerät vergleichen" of the parameter editor.
inline constexpr int kHelpParameterCompare = 4320;

// "Sicherung von Geräteparametern": backup and restore.
inline constexpr int kHelpBackup = 4500;

// "Geräteparameter drucken": the parameter report.
inline constexpr int kHelpReport = 4600;

// "Einstellungen für Aktion", the action rule editor.
inline constexpr int kHelpAction = 5300;

// "Messbetrieb", the measurement window, and the pages of its details.
inline constexpr int kHelpSample = 5400;
inline constexpr int kHelpSampleHours = 5401;
inline constexpr int kHelpSamplePrograms = 5402;
inline constexpr int kHelpSampleCurves = 5403;
inline constexpr int kHelpSampleActions = 5404;
inline constexpr int kHelpSampleMessages = 5405;

// "Messprotokolle", the protocol browser, and its pages.
inline constexpr int kHelpBrowser = 6200;
inline constexpr int kHelpBrowserCurve = 6201;
inline constexpr int kHelpBrowserWindows = 6202;
inline constexpr int kHelpBrowserPlugins = 6203;
inline constexpr int kHelpBrowserExtras = 6204;
inline constexpr int kHelpBrowserSwitch = 6205;
inline constexpr int kHelpBrowserNumeric = 6206;

// "Messprotokolle drucken", the printer dialog of the protocol reports.
inline constexpr int kHelpPrintProtocols = 6500;

// Every topic the program opens, in ascending order; each needs a page in
// every language.
inline constexpr std::array kHelpTopics = {
    kHelpContents,
    kHelpMainWindow,
    kHelpAbout,
    kHelpSetup,
    kHelpSetupInternational,
    kHelpSetupStorage,
    kHelpSetupDisplay,
    kHelpSetupInterfaces,
    kHelpSetupUser,
    kHelpSetupActions,
    kHelpLogging,
    kHelpCommandLine,
    kHelpProtocolBatch,
    kHelpDeviceSearch,
    kHelpAddress,
    kHelpQuery,
    kHelpStation,
    kHelpStationGeneral,
    kHelpStationOperation,
    kHelpStationStatistics,
    kHelpStationOptions,
    kHelpParameter,
    kHelpParameterBasic,
    kHelpParameterAccess,
    kHelpParameterOptions,
    kHelpParameterPrograms,
    kHelpParameterCompare,
    kHelpBackup,
    kHelpReport,
    kHelpConfirm,
    kHelpPassword,
    kHelpFamily,
    kHelpHelpText,
    kHelpAction,
    kHelpSample,
    kHelpSampleHours,
    kHelpSamplePrograms,
    kHelpSampleCurves,
    kHelpSampleActions,
    kHelpSampleMessages,
    kHelpBrowser,
    kHelpBrowserCurve,
    kHelpBrowserWindows,
    kHelpBrowserPlugins,
    kHelpBrowserExtras,
    kHelpBrowserSwitch,
    kHelpBrowserNumeric,
    kHelpPrintProtocols,
};

namespace help_topics_detail {
constexpr bool Ascending() {
  for (std::size_t i = 1; i < kHelpTopics.size(); ++i) {
    if (kHelpTopics[i - 1] >= kHelpTopics[i]) {
      return false;
    }
  }
  return true;
}
}  // namespace help_topics_detail
static_assert(help_topics_detail::Ascending(), "kHelpTopics must be ascending and unique");
// The dialogs count their pages from their own topic.
static_assert(kHelpSetupActions == kHelpSetup + 6 && kHelpStationOptions == kHelpStation + 4 &&
              kHelpParameterPrograms == kHelpParameter + 4 &&
              kHelpSampleMessages == kHelpSample + 5 && kHelpBrowserNumeric == kHelpBrowser + 6);
