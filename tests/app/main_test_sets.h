#pragma once

// The controls that the main window's rules name, written out once for the
// state and the form tests.

#include <set>

#include "app/main_state.h"

// What measurement operation disables: every command that would use the
// instrument link, the list and the buttons under it.
inline const std::set<TMainControl> kLockedWhileMeasuring = {
    TMainControl::MenuNew,        TMainControl::MenuOpen,         TMainControl::MenuDownload,
    TMainControl::MenuUpload,     TMainControl::MenuPrint,        TMainControl::MenuDeviceList,
    TMainControl::MenuDelete,     TMainControl::MenuSetup,        TMainControl::MenuTeach,
    TMainControl::MenuStatistics, TMainControl::MenuSaveProtocol, TMainControl::MenuCommandLine,
    TMainControl::ToolNew,        TMainControl::ToolOpen,         TMainControl::ToolDownload,
    TMainControl::ToolUpload,     TMainControl::ToolSetup,        TMainControl::DeviceView,
    TMainControl::ButtonProperty, TMainControl::ButtonParam,      TMainControl::ButtonBackup,
    TMainControl::ButtonSearch,
};

// Acting on the selected row.
inline const std::set<TMainControl> kNeedSelection = {
    TMainControl::ButtonProperty,   TMainControl::ButtonParam,       TMainControl::ButtonBackup,
    TMainControl::PopupParametrise, TMainControl::PopupProperties,   TMainControl::PopupNewAddress,
    TMainControl::PopupBackup,      TMainControl::PopupRestore,      TMainControl::PopupTeach,
    TMainControl::PopupStatistics,  TMainControl::PopupSaveProtocol, TMainControl::PopupDelete,
};
