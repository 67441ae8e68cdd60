/*
 * Loads and runs one plug-in file that must lie inside a plug-in folder. The constructor resolves
 * the real path and, only for a file inside that folder, classifies it by extension. For binaries,
 * classification also reads a section from the file as plain data. CallSetup and CallExecute
 * dispatch by kind. Scripts and executables are started as separate processes through the
 * TPluginRunner. Libraries are opened once with dlopen and their exported entries are called in
 * this process, each call under a crash context; an export call also snapshots the protocol and
 * restores it if the library damaged it. Messages for the user gather as notices until TakeNotice
 * empties them.
 */
#include "measurement/plugin.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/ansi.h"
#include "common/file_version.h"
#include "common/ini_store.h"
#include "measurement/plugin_runner.h"
#include "platform/crash_report.h"
#include "platform/log_message.h"
#include "platform/translation.h"

namespace fs = std::filesystem;

namespace {

using TSetupEntry = void (*)();
using TExportExEntry = void (*)(const char* file, const char* outputFolder, int reserved);
using TExportEntry = void (*)(const char* file);

std::string UpperExtension(const fs::path& file) {
  // Upper-cased so that ".sh", ".Sh" and ".SH" all match.
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension;
}

// True when Inner lies below Folder; both canonical.
bool LiesInside(const fs::path& inner, const fs::path& folder) {
  // For canonical paths, a file outside the folder yields a path starting with "..", and the
  // folder itself yields ".". Example: /p/sub/a.sh against /p gives "sub/a.sh", which is inside.
  // An empty result, when no relative path can be formed, counts as outside.
  const fs::path relative = inner.lexically_relative(folder);
  if (relative.empty()) {
    return false;
  }
  const std::string first = relative.begin()->string();
  return first != ".." && first != ".";
}

// Returns nullopt when the file cannot be opened or a read fails; an empty file gives an empty
// string.
std::optional<std::string> ReadWholeFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::nullopt;
  }
  return bytes;
}

// Only the presence of a BASIC section is judged, and it serves as the sign of an intact protocol.
bool HasBasicSection(const std::string& bytes) {
  TIniStore store;
  store.LoadFromText(bytes);
  return store.SectionExists("BASIC");
}

// Puts Bytes back as the file through a temporary name in the same folder,
// so that a crash meanwhile leaves either the damaged file or the whole
// one. The temporary name never ends in ".txt": a left-over is no protocol.
bool RestoreFile(const std::string& file, const std::string& bytes, mode_t mode) {
  const std::string temporary = file + ".restore";
  // Created owner-only; the saved mode is applied only after all bytes are written.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried. Any other error, or a write of zero bytes, ends
    // the loop as a failure.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    ok = n > 0;
    done += ok ? static_cast<std::size_t>(n) : 0;
  }
  // The fsync comes before the rename, so the name never points at data that is not yet on disk.
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // Close is attempted even after a failure, and its own failure also counts.
  ok = ::close(fd) == 0 && ok;
  // The rename replaces the damaged file in one step; on any failure the temporary file is
  // removed.
  if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// A library plug-in runs in our process: should it crash, the report says
// whose code it was.
class TCrashContextScope {
 public:
  explicit TCrashContextScope(const std::string& plugin) { SetCrashContext("plug-in " + plugin); }
  // Cleared when the scope ends, including when an exception leaves it.
  ~TCrashContextScope() { SetCrashContext({}); }
  TCrashContextScope(const TCrashContextScope&) = delete;
  TCrashContextScope& operator=(const TCrashContextScope&) = delete;
};

QString PluginNotice(const QString& pattern, const std::string& name) {
  QString text = pattern;
  // Only the literal "%0:s" is replaced; other placeholders stay as they are.
  return text.replace(QStringLiteral("%0:s"), QString::fromStdString(name));
}

}  // namespace

// Owns the dlopen handle. Tried ensures dlopen is attempted once per plug-in, and the destructor
// closes the handle, after which the entry pointers are no longer usable.
struct TPlugin::TLibrary {
  void* Handle = nullptr;
  bool Tried = false;
  TSetupEntry Setup = nullptr;
  TExportExEntry ExportEx = nullptr;
  TExportEntry Export = nullptr;

  ~TLibrary() {
    if (Handle != nullptr) {
      dlclose(Handle);
    }
  }
};

// None, and any value outside the listed cases, reports "NOT loaded".
std::string PluginStatusText(TPluginKind kind) {
  switch (kind) {
    case TPluginKind::Script:
      return "Plugin status: Loaded (script file)";
    case TPluginKind::Executable:
      return "Plugin status: Loaded (executable)";
    case TPluginKind::Library:
      return "Plugin status: Loaded (library)";
    case TPluginKind::None:
      break;
  }
  return "Plugin status: NOT loaded (not found)";
}

TPlugin::TPlugin(const std::string& fileName, const std::string& pluginFolder,
                 TPluginRunner* runner)
    : runner_(runner) {
  LogTrace("TPlugin.Create", Utf8ToAnsi(fileName));
  std::error_code error;
  const fs::path given = fs::absolute(fs::path(fileName), error).lexically_normal();
  const fs::path folder = fs::absolute(fs::path(pluginFolder), error).lexically_normal();
  name_ = given.filename().string();
  folder_ = given.parent_path().string();
  // folder_ always ends in '/', even when the parent path is empty.
  if (folder_.empty() || folder_.back() != '/') {
    folder_ += '/';
  }
  // As the rules name it: the given spelling, so that a plug-in folder
  // reached through a link still gives "sub/" and not a path from the root.
  fs::path relative = given.parent_path().lexically_relative(folder.lexically_normal());
  // Set only for a file in a folder below pluginFolder. A file directly in it or outside it leaves
  // relativeFolder_ as it was.
  if (!relative.empty() && relative != "." && relative.begin()->string() != "..") {
    relativeFolder_ = relative.string() + '/';
  }

  const fs::path real = fs::canonical(given, error);
  // The folder is resolved only when the file resolved; otherwise the error from the file ends the
  // check below.
  const fs::path realFolder = error ? fs::path() : fs::canonical(folder, error);
  // Only what really lies inside the folder is ever run: a link that leads
  // out of it counts as outside.
  if (!error && !pluginFolder.empty() && fs::is_regular_file(real, error) &&
      LiesInside(real, realFolder)) {
    realPath_ = real.string();
    Classify();
  }
  LogMessage(kLevelInfo, PluginStatusText(kind_));
}

TPlugin::~TPlugin() = default;

void TPlugin::Classify() {
  const std::string extension = UpperExtension(fs::path(name_));
  // Scripts and .DCP libraries get fixed capabilities without reading the file. Extensions not
  // listed here leave the kind unchanged.
  if (extension == ".SH" || extension == ".BAT" || extension == ".CMD") {
    kind_ = TPluginKind::Script;
    capabilities_ = kPluginUsable | kPluginOutputFolder;
    return;
  }
  if (extension == ".DCP") {
    kind_ = TPluginKind::Library;
    capabilities_ = kPluginUsable;
    return;
  }
  const bool library = extension == ".SO" || extension == ".DLL";
  // A file without an extension is treated as an executable.
  const bool executable = extension == ".EXE" || extension.empty();
  if (!library && !executable) {
    return;
  }
  // Executables must carry execute permission for this process; libraries need not.
  if (executable && ::access(realPath_.c_str(), X_OK) != 0) {
    return;
  }
  // Read as data: nothing of the file runs before it has shown the section.
  TTrivalonSection section;
  if (!ReadTrivalonSection(realPath_, section)) {
    return;
  }
  // Kind and capabilities are set only after the section was read, so an unreadable binary stays
  // unclassified.
  kind_ = library ? TPluginKind::Library : TPluginKind::Executable;
  capabilities_ = section.Capabilities;
  // Four dotted numbers, for example 1.2.0.7.
  version_ = std::to_string(section.Version[0]) + '.' + std::to_string(section.Version[1]) + '.' +
             std::to_string(section.Version[2]) + '.' + std::to_string(section.Version[3]);
}

std::string TPlugin::PluginVersion() const {
  return version_;
}

QString TPlugin::TakeNotice() {
  QString notice;
  // Swapping returns the notices gathered so far and leaves notice_ empty.
  notice.swap(notice_);
  return notice;
}

void TPlugin::AddNotice(const QString& text) {
  // Notices are joined by a single blank.
  if (!notice_.isEmpty()) {
    notice_ += QLatin1Char(' ');
  }
  notice_ += text;
}

bool TPlugin::Start(const std::vector<std::string>& argv) {
  // Without a runner nothing starts and no notice is added. A Failed start also returns false
  // without a notice.
  if (runner_ == nullptr) {
    return false;
  }
  switch (runner_->Start(argv, realPath_)) {
    case TPluginStart::Started:
      return true;
    case TPluginStart::Busy:
      AddNotice(
          PluginNotice(Translate(QStringLiteral(
                           "Plug-In \"%0:s\" wurde übersprungen: es laufen noch 4 Aufrufe davon.")),
                       name_));
      return false;
    case TPluginStart::Failed:
      break;
  }
  return false;
}

bool TPlugin::LoadLibrary() {
  if (!library_) {
    library_ = std::make_unique<TLibrary>();
  }
  if (!library_->Tried) {
    // Tried is set before dlopen, so a library that failed to load is not tried or logged again;
    // later calls just return false.
    library_->Tried = true;
    // Its constructors run here already.
    const TCrashContextScope context(realPath_);
    // Local: two plug-ins may well export the same names.
    library_->Handle = dlopen(realPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_->Handle == nullptr) {
      const char* reason = dlerror();
      LogMessage(kLevelError, "Plug-in \"" + Utf8ToAnsi(realPath_) +
                                  "\" cannot be loaded: " + (reason != nullptr ? reason : ""));
      return false;
    }
    // An entry the library does not export stays null; the callers check for this.
    library_->Setup = reinterpret_cast<TSetupEntry>(dlsym(library_->Handle, "TrivalonSetup"));
    library_->ExportEx =
        reinterpret_cast<TExportExEntry>(dlsym(library_->Handle, "TrivalonExportEx"));
    library_->Export = reinterpret_cast<TExportEntry>(dlsym(library_->Handle, "TrivalonExport"));
  }
  return library_->Handle != nullptr;
}

bool TPlugin::CallSetup() {
  LogTrace("TPlugin.CallSetup");
  switch (kind_) {
    case TPluginKind::Script:
      // Every script kind, .BAT and .CMD included, is handed to /bin/sh, with "/s" as the setup
      // argument.
      return Start({"/bin/sh", realPath_, "/s"});
    case TPluginKind::Executable:
      return Start({realPath_, "/s"});
    case TPluginKind::Library:
      if (!LoadLibrary() || library_->Setup == nullptr) {
        return false;
      }
      // A C++ exception leaving Setup becomes a notice and a false result.
      try {
        const TCrashContextScope context(realPath_);
        library_->Setup();
      } catch (...) {
        AddNotice(PluginNotice(
            Translate(QStringLiteral("Plug-In \"%0:s\" ist mit einem Fehler abgebrochen.")),
            name_));
        return false;
      }
      return true;
    case TPluginKind::None:
      break;
  }
  return false;
}

bool TPlugin::CallExecute(const std::string& file, const std::string& outputFolder) {
  LogTrace("TPlugin.CallExecute", Utf8ToAnsi(file), Utf8ToAnsi(outputFolder));
  if (kind_ == TPluginKind::None) {
    return false;
  }
  std::error_code error;
  // The protocol must be an existing regular file; otherwise nothing is started.
  if (!fs::is_regular_file(fs::path(file), error)) {
    return false;
  }
  switch (kind_) {
    case TPluginKind::Script:
      // One argument however many blanks, quotes or "$(...)" the path holds:
      // no shell ever reads it as a command line.
      return Start({"/bin/sh", realPath_, file});
    case TPluginKind::Executable:
      return Start({realPath_, file});
    case TPluginKind::Library:
      return CallLibrary(file, outputFolder);
    case TPluginKind::None:
      break;
  }
  return false;
}

bool TPlugin::CallLibrary(const std::string& file, const std::string& outputFolder) {
  // At least one of the two export entries must exist, and ExportEx is preferred when both do.
  if (!LoadLibrary() || (library_->ExportEx == nullptr && library_->Export == nullptr)) {
    return false;
  }
  // The plug-in runs in our process on the protocol that is still to get
  // its checksum: keep what it gets, so that a plug-in that breaks the file
  // costs its own result and not the measurement.
  struct stat before {};
  // The mode is kept for a restore; 0644 is used when the file cannot be examined.
  const mode_t mode = ::stat(file.c_str(), &before) == 0 ? (before.st_mode & 07777) : 0644;
  const std::optional<std::string> original = ReadWholeFile(file);
  const std::string ansiFile = Utf8ToAnsi(file);
  const std::string ansiFolder = Utf8ToAnsi(outputFolder);
  bool result = true;
  try {
    const TCrashContextScope context(realPath_);
    if (library_->ExportEx != nullptr) {
      // An empty output folder is passed as a null pointer; the third argument is always 0.
      library_->ExportEx(ansiFile.c_str(), ansiFolder.empty() ? nullptr : ansiFolder.c_str(), 0);
    } else {
      library_->Export(ansiFile.c_str());
    }
  } catch (...) {
    LogMessage(kLevelError,
               "Plug-in \"" + Utf8ToAnsi(realPath_) + "\" threw an exception on " + ansiFile);
    AddNotice(PluginNotice(
        Translate(QStringLiteral("Plug-In \"%0:s\" ist mit einem Fehler abgebrochen.")), name_));
    result = false;
  }
  // A restore is possible only when the file held a BASIC section before the call. Afterwards, a
  // file that cannot be read or has lost that section counts as damaged.
  if (original && HasBasicSection(*original)) {
    const std::optional<std::string> after = ReadWholeFile(file);
    if (!after || !HasBasicSection(*after)) {
      const bool restored = RestoreFile(file, *original, mode);
      LogMessage(kLevelError, "Plug-in \"" + Utf8ToAnsi(realPath_) + "\" damaged " + ansiFile +
                                  (restored ? "; restored" : "; restoring failed"));
      AddNotice(PluginNotice(
          restored ? Translate(QStringLiteral("Plug-In \"%0:s\" hat das Messprotokoll "
                                              "beschädigt; es wurde wiederhergestellt."))
                   : Translate(QStringLiteral("Plug-In \"%0:s\" hat das Messprotokoll "
                                              "beschädigt; es konnte nicht wiederhergestellt "
                                              "werden.")),
          name_));
    }
  }
  // Only an exception makes the result false; a damaged and then restored protocol still returns
  // true.
  return result;
}
