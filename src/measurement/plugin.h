#pragma once

// A plug-in file and how to call it: a script, an executable or a library
// that evaluates or exports a protocol file. What it is, is decided once from
// the file (read as data only); nothing outside the plug-in folder is ever
// run.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPluginRunner;

enum class TPluginKind : int { None = 0, Script = 1, Executable = 2, Library = 3 };

// Capabilities bits.
inline constexpr uint16_t kPluginUsable = 1;
inline constexpr uint16_t kPluginHasSetup = 2;
inline constexpr uint16_t kPluginChangesFiles = 4;
inline constexpr uint16_t kPluginOutputFolder = 8;

class TPlugin {
 public:
  // FileName and PluginFolder are UTF-8 paths. A file that is missing, that
  // lies outside PluginFolder (compared canonically) or that is no plug-in
  // is kind None. Runner starts scripts and executables; none = they cannot
  // be started (CallExecute and CallSetup fail for them).
  TPlugin(const std::string& fileName, const std::string& pluginFolder,
          TPluginRunner* runner = nullptr);
  ~TPlugin();  // unloads a loaded library
  TPlugin(const TPlugin&) = delete;
  TPlugin& operator=(const TPlugin&) = delete;

  // File name with extension.
  const std::string& Name() const { return name_; }
  // Folder of the file with a trailing '/'.
  const std::string& Folder() const { return folder_; }
  // Folder relative to the plug-in folder ("" or "sub/").
  const std::string& RelativeFolder() const { return relativeFolder_; }
  TPluginKind Kind() const { return kind_; }
  uint16_t Capabilities() const { return capabilities_; }
  bool Usable() const { return (capabilities_ & kPluginUsable) != 0; }

  // Opens the plug-in's own settings.
  bool CallSetup();
  // Hands one protocol file (UTF-8 path) to the plug-in. Scripts and
  // executables are started and not waited for; a library runs here and
  // now, on the calling thread. OutputFolder empty = none.
  bool CallExecute(const std::string& file, const std::string& outputFolder);
  // The four version numbers of the file joined by '.', empty when it
  // carries none.
  std::string PluginVersion() const;
  // What went wrong beside the result of the last call, for the message
  // list (a start skipped because four runs of it are still going, a
  // library that threw or damaged the file, which was restored); empty when
  // nothing. Taking it clears it.
  QString TakeNotice();

 private:
  struct TLibrary;

  void Classify();
  void AddNotice(const QString& text);
  bool Start(const std::vector<std::string>& argv);
  bool LoadLibrary();
  bool CallLibrary(const std::string& file, const std::string& outputFolder);

  std::string name_;
  std::string folder_;
  std::string relativeFolder_;
  TPluginKind kind_ = TPluginKind::None;
  uint16_t capabilities_ = 0;
  // Canonical path of the file; what is run, loaded and counted. Empty for
  // kind None.
  std::string realPath_;
  std::string version_;
  TPluginRunner* runner_ = nullptr;
  std::unique_ptr<TLibrary> library_;
  QString notice_;
};

// "Plugin status: " and the text for a kind, as logged when a plug-in is
// created.
std::string PluginStatusText(TPluginKind kind);
