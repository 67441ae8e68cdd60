#pragma once

// Copy, move and delete with the semantics the tool relied on from the
// Windows shell: a source is a folder plus a pattern ("*.ini", "*.*") or
// one name, folders go with their whole sub-trees, a missing destination
// folder is created without asking, and a failure is only the result.

#include <QDateTime>
#include <QString>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace relocator {

// Values of `progress`.
inline constexpr int kProgressNone = 0;
inline constexpr int kProgressSimple = 1;  // no file names
inline constexpr int kProgressFull = 2;

// Values of `conflict`; any other value asks as well.
inline constexpr int kConflictOverwrite = 0;
inline constexpr int kConflictRename = 1;
inline constexpr int kConflictConfirm = 2;

enum class TConflictAnswer { Yes, YesToAll, No, Cancel };

// A settings file in the new folder that an incoming one would replace.
struct TSettingsReplacement {
  QString existingFile;
  int existingEntries = 0;
  QString incomingFile;
  int incomingEntries = 0;
};

// Every question and error of the tool goes through here so that tests
// answer them.
class IRelocatorPrompts {
 public:
  virtual ~IRelocatorPrompts() = default;
  // A file named like the incoming one exists in the destination.
  virtual TConflictAnswer AskReplace(const QString& existingFile, const QString& incomingFile) = 0;
  // Asked once per run, before any of these files is replaced; an incoming
  // file with fewer entries may be a stub. True replaces them all (each is
  // kept as a copy first), false none.
  virtual bool AskReplaceSettingsFiles(const std::vector<TSettingsReplacement>& files) = 0;
  // An error that ends a run.
  virtual void ShowError(const QString& text) = 0;
};

// The progress window of one operation.
class IFileProgress {
 public:
  virtual ~IFileProgress() = default;
  virtual void Begin(const QString& caption, int total, bool withNames) = 0;
  // Before each file (or each folder moved as a whole); `done` items are
  // finished. False when the user cancelled.
  virtual bool Step(int done, const QString& from, const QString& toFolder) = 0;
  virtual void End() = 0;
};

// The free name the shell gives an incoming file whose name is taken:
// "name - Kopie.ext", then "name - Kopie (2).ext", "name - Kopie (3).ext" ...
std::filesystem::path FreeName(const std::filesystem::path& folder,
                               const std::filesystem::path& name);

// The time-stamped copy kept beside `file` before it is replaced:
// "Trivalon.ini.20261216-153000.bak", or with "-2", "-3" ... after the time
// when that name is taken.
std::filesystem::path BackupName(const std::filesystem::path& file, const QDateTime& stamp);

// Copies `file` to its backup name, keeping its time; the name is in
// `backup`. False, with `error` set, when no copy was made.
bool KeepBackup(const std::filesystem::path& file, const QDateTime& stamp,
                std::filesystem::path& backup, std::error_code& error);

// Shell pattern match without regard to ASCII case; "*.*" matches every
// name, "name.*" also "name".
bool MatchesPattern(const std::string& name, const std::string& pattern);

// The items a pattern names, sorted. False when the folder of the pattern,
// or the one named item, does not exist.
bool ListMatches(const QString& pattern, std::vector<std::filesystem::path>& items);

// A file or folder that did not arrive, and why.
struct TFileError {
  std::filesystem::path source;
  std::filesystem::path target;
  std::error_code code;
};

class TFileOperations {
 public:
  using TRenameFunction = std::function<void(const std::filesystem::path&,
                                             const std::filesystem::path&, std::error_code&)>;

  // `progress` may be null: no progress window at all.
  TFileOperations(IRelocatorPrompts& prompts, IFileProgress* progress);

  // Lets tests make every rename fail as it does across file systems.
  void SetRenameFunction(TRenameFunction rename) { rename_ = std::move(rename); }

  // `transferred` receives the source items that arrived completely,
  // `errors` every file or folder that failed. Folders merge with existing
  // folders and are created with the modes of the umask, not those of the
  // source; the conflict rule applies to files. An answer "no" skips the
  // file and is no failure; "cancel" and a cancelled progress window end
  // the operation with false.
  bool CopyFiles(const QString& sourcePattern, const QString& destinationFolder, int progress,
                 int conflict, std::vector<std::filesystem::path>* transferred = nullptr,
                 std::vector<TFileError>* errors = nullptr);
  bool MoveFiles(const QString& sourcePattern, const QString& destinationFolder, int progress,
                 int conflict, std::vector<std::filesystem::path>* transferred = nullptr,
                 std::vector<TFileError>* errors = nullptr);
  // The same for items already listed.
  bool CopyItems(const std::vector<std::filesystem::path>& items, const QString& destinationFolder,
                 int progress, int conflict,
                 std::vector<std::filesystem::path>* transferred = nullptr,
                 std::vector<TFileError>* errors = nullptr);
  // Never asks. `toRecycleBin` moves the items to the user's trash.
  bool DeleteFiles(const QString& pattern, int progress, bool toRecycleBin);
  bool DeleteItems(const std::vector<std::filesystem::path>& items, int progress,
                   bool toRecycleBin);

 private:
  class TRun;
  bool Transfer(bool move, const std::vector<std::filesystem::path>& items,
                const QString& destinationFolder, int progress, int conflict,
                std::vector<std::filesystem::path>* transferred, std::vector<TFileError>* errors);

  IRelocatorPrompts& prompts_;
  IFileProgress* progress_;
  TRenameFunction rename_;
};

}  // namespace relocator
