/*
 * Copies, moves and deletes files and folders named either by a pattern (a folder plus a name
 * mask) or by a ready list of paths. The public calls expand a pattern into a sorted list, add up
 * the file count of every item for the progress window, and then hand each item to one TRun. The
 * TRun keeps the conflict rule, a "yes to all" answer, the cancel flag, the running count and the
 * errors for that one operation. Copying recurses folder by folder. Moving first tries the owner's
 * rename_ and falls back to copy-then-remove. Each file is written under a temporary name and
 * renamed into place, and the collected errors go to the caller only at the end.
 */
#include "relocator/file_operations.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <string>
#include <string_view>

#include "relocator/folder_paths.h"

namespace fs = std::filesystem;

namespace relocator {
namespace {

// Only ASCII A-Z are folded, so other bytes (including those of multi-byte characters) must match
// exactly.
char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Greedy match that backtracks only to the most recent '*'; a later star can absorb whatever an
// earlier one would have, so one remembered star is enough. Example "ab.ini" against "*.ini": the
// star takes "", then "a", then "ab"; then ".ini" matches and p ends at the pattern's size, giving
// true.
bool Wildcard(std::string_view name, std::string_view pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t starP = std::string_view::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    // '?' takes any single character, a dot included.
    if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Stars left at the end of the pattern match the empty rest of the name.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

bool HasWildcards(const std::string& mask) {
  return mask.find_first_of("*?") != std::string::npos;
}

// Uses symlink_status, so a dangling link still counts as existing; a status error leaves the type
// unknown and counts as missing.
bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// A link to a folder is not a real folder, so it is handled as a single item and never descended
// into.
bool IsRealFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

// Items named by a pattern, sorted so that runs (and questions) come in a
// fixed order. False when the folder of the pattern, or the one named item,
// does not exist.
bool Expand(const QString& pattern, std::vector<fs::path>& items) {
  const fs::path full = ToPath(pattern);
  const std::string mask = full.filename().string();
  // A pattern ending in a separator has no file name and names nothing.
  if (mask.empty()) {
    return false;
  }
  if (!HasWildcards(mask)) {
    if (!Exists(full)) {
      return false;
    }
    items.push_back(full);
    return true;
  }
  // A bare mask with no folder is matched in the current working directory.
  const fs::path folder = full.has_parent_path() ? full.parent_path() : fs::path(".");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    return false;
  }
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (MatchesPattern(it->path().filename().string(), mask)) {
      items.push_back(it->path());
    }
  }
  // Sorts the whole vector, so anything already in items is sorted in with the matches.
  std::sort(items.begin(), items.end());
  return !ec;
}

// On a listing error, returns the entries read so far with ec set; the caller decides what that
// means.
std::vector<fs::path> Children(const fs::path& folder, std::error_code& ec) {
  std::vector<fs::path> children;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    children.push_back(it->path());
  }
  std::sort(children.begin(), children.end());
  return children;
}

// A file or a link counts 1, and a folder counts every non-folder entry below it, links to folders
// included, so an empty folder counts 0. These totals must match the Step calls that copying makes
// per file.
int CountFiles(const fs::path& item) {
  if (!IsRealFolder(item)) {
    return 1;
  }
  int count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(item, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec) || it->is_symlink(ec)) {
      ++count;
    }
  }
  return count;
}

std::error_code Code(std::errc e) {
  return std::make_error_code(e);
}

}  // namespace

// Example: "log.txt" gives "log - Kopie.txt", then "log - Kopie (2).txt". For ".profile" the
// leading dot is no extension; for "a.tar.gz" only ".gz" is. The loop ends only when a free name
// is found.
fs::path FreeName(const fs::path& folder, const fs::path& name) {
  const std::string text = name.filename().string();
  const std::size_t dot = text.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string stem = hasExtension ? text.substr(0, dot) : text;
  const std::string extension = hasExtension ? text.substr(dot) : std::string();
  for (int i = 1;; ++i) {
    const std::string number = i == 1 ? std::string() : " (" + std::to_string(i) + ")";
    fs::path candidate = folder / (stem + " - Kopie" + number + extension);
    if (!Exists(candidate)) {
      return candidate;
    }
  }
}

// The first candidate has no number; later ones get "-2", "-3" before ".bak", all in the file's
// own folder.
fs::path BackupName(const fs::path& file, const QDateTime& stamp) {
  const std::string base = file.filename().string() + "." +
                           stamp.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
  for (int i = 1;; ++i) {
    fs::path candidate =
        file.parent_path() / (base + (i == 1 ? "" : "-" + std::to_string(i)) + ".bak");
    if (!Exists(candidate)) {
      return candidate;
    }
  }
}

bool KeepBackup(const fs::path& file, const QDateTime& stamp, fs::path& backup,
                std::error_code& error) {
  backup = BackupName(file, stamp);
  // Never over another file, should one have appeared meanwhile.
  if (!fs::copy_file(file, backup, fs::copy_options::none, error)) {
    // On file_exists the file at `backup` belongs to someone else, so it is left alone.
    if (error != std::errc::file_exists) {
      std::error_code ignored;
      fs::remove(backup, ignored);  // half a copy is none
    }
    return false;
  }
  const fs::file_time_type time = fs::last_write_time(file, error);
  if (!error) {
    fs::last_write_time(backup, time, error);
  }
  // A copy with the time of now is still a copy.
  error.clear();
  return true;
}

// Example: "README" against "*.*" fails the plain match (no dot), then "README." is tried and
// matches. A name that contains a dot never takes this second path.
bool MatchesPattern(const std::string& name, const std::string& pattern) {
  if (Wildcard(name, pattern)) {
    return true;
  }
  // As in the shell, "*.*" and "name.*" also take names without a dot.
  const bool dotStar = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0;
  return dotStar && name.find('.') == std::string::npos && Wildcard(name + ".", pattern);
}

// Appends to items; the result and the sort are Expand's.
bool ListMatches(const QString& pattern, std::vector<fs::path>& items) {
  return Expand(pattern, items);
}

// One copy, move or delete: the conflict rule, the answers given so far and
// the progress window.
class TFileOperations::TRun {
 public:
  // In ForChildren, Failed outranks Skipped, and Skipped outranks Done.
  enum class TOutcome { Done, Skipped, Failed };

  // No window when the caller asks for none or the owner was built without one; file names are
  // shown only for kProgressFull.
  TRun(TFileOperations& owner, int progress, int conflict)
      : owner_(owner),
        progress_(progress == kProgressNone ? nullptr : owner.progress_),
        withNames_(progress == kProgressFull),
        conflict_(conflict) {}

  void Begin(const QString& caption, int total) {
    if (progress_ != nullptr) {
      progress_->Begin(caption, total, withNames_);
    }
  }
  void End() {
    if (progress_ != nullptr) {
      progress_->End();
    }
  }

  bool Cancelled() const { return cancelled_; }
  std::vector<TFileError>& Errors() { return errors_; }

  // Records why an item did not arrive.
  TOutcome Fail(const fs::path& source, const fs::path& target, std::error_code code) {
    errors_.push_back(TFileError{source, target, code});
    return TOutcome::Failed;
  }

  // Asks the window before the work and adds `count`, the files this item stands for, to done_. A
  // cancel records one operation_canceled error, and every later call returns false. Without a
  // window this never cancels.
  bool Step(const fs::path& from, const fs::path& toFolder, int count) {
    if (progress_ != nullptr && !cancelled_ &&
        !progress_->Step(done_, FromPath(from), FromPath(toFolder))) {
      cancelled_ = true;
      Fail(from, toFolder / from.filename(), Code(std::errc::operation_canceled));
    }
    done_ += count;
    return !cancelled_;
  }

  // Once cancelled, returns Failed without recording another error. Folders merge into an existing
  // folder of that name. If a file holds the name, the folder fails, or with the rename rule gets
  // a free name. Folders make no Step call; only their files do, so the progress count matches
  // CountFiles.
  TOutcome Copy(const fs::path& source, const fs::path& folder) {
    fs::path target = folder / source.filename();
    if (cancelled_) {
      return TOutcome::Failed;
    }
    if (!Exists(source)) {
      return Fail(source, target, Code(std::errc::no_such_file_or_directory));
    }
    if (IsRealFolder(source)) {
      std::error_code ec;
      if (Exists(target) && !IsRealFolder(target)) {
        if (conflict_ != kConflictRename) {
          return Fail(source, target, Code(std::errc::file_exists));
        }
        target = FreeName(folder, source.filename());
      }
      // The umask decides the modes: a read-only source folder would give
      // a copy that nobody can add to or clean up.
      if (!Exists(target) && !fs::create_directory(target, ec)) {
        // create_directory returns false with no error when the name appeared meanwhile; that is
        // reported as file_exists.
        return Fail(source, target, ec ? ec : Code(std::errc::file_exists));
      }
      return CopyChildren(source, target);
    }
    // The progress step comes before the conflict question, so a cancel in the window is noticed
    // first.
    if (!Step(source, folder, 1)) {
      return TOutcome::Failed;
    }
    if (Exists(target)) {
      switch (Decide(source, target)) {
        case TDecision::Replace:
          break;
        case TDecision::Rename:
          target = FreeName(folder, source.filename());
          break;
        case TDecision::Skip:
          return TOutcome::Skipped;
        case TDecision::Fail:
          return TOutcome::Failed;
      }
    }
    const std::error_code ec = CopyOneFile(source, target);
    return ec ? Fail(source, target, ec) : TOutcome::Done;
  }

  // Folder onto folder merges the children and then removes the emptied source. A folder meeting a
  // file is an error unless the rename rule gives a free name. A file onto a file goes through
  // Decide. Anything else is one rename of the whole item, counted by its files.
  TOutcome Move(const fs::path& source, const fs::path& folder) {
    fs::path target = folder / source.filename();
    if (cancelled_) {
      return TOutcome::Failed;
    }
    if (!Exists(source)) {
      return Fail(source, target, Code(std::errc::no_such_file_or_directory));
    }
    const bool sourceIsFolder = IsRealFolder(source);
    if (Exists(target)) {
      const bool targetIsFolder = IsRealFolder(target);
      if (sourceIsFolder && targetIsFolder) {
        TOutcome outcome = MoveChildren(source, target);
        std::error_code ec;
        // The source folder is removed only when every child arrived; a skipped or failed child
        // leaves it, with its remaining content, in place.
        if (outcome == TOutcome::Done && !fs::remove(source, ec)) {
          outcome = Fail(source, target, ec ? ec : Code(std::errc::directory_not_empty));
        }
        return outcome;
      }
      if (sourceIsFolder || targetIsFolder) {
        if (conflict_ != kConflictRename) {
          return Fail(source, target, Code(std::errc::file_exists));
        }
        target = FreeName(folder, source.filename());
      } else {
        if (!Step(source, folder, 1)) {
          return TOutcome::Failed;
        }
        switch (Decide(source, target)) {
          case TDecision::Replace:
            break;
          case TDecision::Rename:
            target = FreeName(folder, source.filename());
            break;
          case TDecision::Skip:
            return TOutcome::Skipped;
          case TDecision::Fail:
            return TOutcome::Failed;
        }
        return MoveOne(source, target, 1);
      }
    }
    const int count = sourceIsFolder ? CountFiles(source) : 1;
    if (!Step(source, folder, count)) {
      return TOutcome::Failed;
    }
    return MoveOne(source, target, count);
  }

  bool Delete(const fs::path& item, bool toRecycleBin) {
    // Failures here are not recorded in errors_, so callers of the delete calls get only the
    // boolean.
    if (!Step(item, item.parent_path(), CountFiles(item))) {
      return false;
    }
    if (toRecycleBin) {
      // The trash goes below the user's data folder, which Qt will not create.
      QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
      // An item that is already gone counts as deleted.
      return !Exists(item) || QFile::moveToTrash(FromPath(item));
    }
    std::error_code ec;
    // remove_all removes links themselves, not what they point to.
    fs::remove_all(item, ec);
    return !ec;
  }

 private:
  enum class TDecision { Replace, Rename, Skip, Fail };

  // The rename rule wins before any check, even when the target is a folder. Otherwise a folder
  // target and the source file itself (same path or hard link) are errors. Overwrite, or an
  // earlier "yes to all", replaces without asking.
  TDecision Decide(const fs::path& source, const fs::path& target) {
    if (conflict_ == kConflictRename) {
      return TDecision::Rename;
    }
    std::error_code ec;
    if (IsRealFolder(target)) {
      Fail(source, target, Code(std::errc::is_a_directory));
      return TDecision::Fail;
    }
    if (fs::equivalent(source, target, ec)) {
      Fail(source, target, Code(std::errc::file_exists));
      return TDecision::Fail;
    }
    if (conflict_ == kConflictOverwrite || yesToAll_) {
      return TDecision::Replace;
    }
    switch (owner_.prompts_.AskReplace(FromPath(target), FromPath(source))) {
      case TConflictAnswer::Yes:
        return TDecision::Replace;
      // The answer holds for the rest of this run only.
      case TConflictAnswer::YesToAll:
        yesToAll_ = true;
        return TDecision::Replace;
      case TConflictAnswer::No:
        return TDecision::Skip;
      case TConflictAnswer::Cancel:
        break;
    }
    // Cancel, and any answer not handled above, ends the run: later items return Failed at once.
    cancelled_ = true;
    Fail(source, target, Code(std::errc::operation_canceled));
    return TDecision::Fail;
  }

  // Through a temporary name beside the target, so a failed copy never
  // leaves half a file and a read-only target can still be replaced.
  static std::error_code CopyOneFile(const fs::path& source, const fs::path& target) {
    // The static serial is shared by all runs in the process, so two temporaries for the same
    // target never collide within it. The "~" prefix makes the temp file hidden on Unix-like
    // systems.
    static int serial = 0;
    const fs::path temp = target.parent_path() / (".~" + target.filename().string() + "." +
                                                  std::to_string(++serial) + ".part");
    std::error_code ec;
    // A link is recreated as a link, not replaced by a copy of its target.
    if (fs::is_symlink(fs::symlink_status(source, ec))) {
      fs::copy_symlink(source, temp, ec);
    } else {
      fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
      if (!ec) {
        // Protocol files are found by date; keep it.
        const fs::file_time_type time = fs::last_write_time(source, ec);
        // Unlike KeepBackup, a failure to read or set the time here fails the copy, and the
        // temporary is removed.
        if (!ec) {
          fs::last_write_time(temp, time, ec);
        }
      }
    }
    if (!ec) {
      // The rename replaces an existing target in one step, so the target is either the old file
      // or the complete new one.
      fs::rename(temp, target, ec);
    }
    if (ec) {
      std::error_code ignored;
      fs::remove(temp, ignored);
    }
    return ec;
  }

  TOutcome MoveOne(const fs::path& source, const fs::path& target, int count) {
    std::error_code ec;
    // Goes through the owner's rename_, so tests can force the cross-device path.
    owner_.rename_(source, target, ec);
    if (!ec) {
      return TOutcome::Done;
    }
    if (ec != std::errc::cross_device_link) {
      return Fail(source, target, ec);
    }
    // Across file systems: copy, and remove the source only once all of it
    // has arrived.
    ec.clear();
    if (IsRealFolder(source)) {
      // Step already added the folder's whole file count, and CopyChildren steps once per file
      // again. Example: for 3 files, done_ goes 3, back to 0, then up to 3.
      done_ -= count;  // the copy counts its files again
      if (!fs::create_directory(target, ec)) {
        return Fail(source, target, ec ? ec : Code(std::errc::file_exists));
      }
      const TOutcome outcome = CopyChildren(source, target);
      // A skipped or failed child leaves the source whole and a partial copy at the target.
      if (outcome != TOutcome::Done) {
        return outcome;
      }
      fs::remove_all(source, ec);
    } else {
      ec = CopyOneFile(source, target);
      if (ec) {
        return Fail(source, target, ec);
      }
      fs::remove(source, ec);
    }
    return ec ? Fail(source, target, ec) : TOutcome::Done;
  }

  TOutcome CopyChildren(const fs::path& source, const fs::path& target) {
    return ForChildren(source, target, [&](const fs::path& child) { return Copy(child, target); });
  }
  TOutcome MoveChildren(const fs::path& source, const fs::path& target) {
    return ForChildren(source, target, [&](const fs::path& child) { return Move(child, target); });
  }

  // A listing error is recorded but the children read so far are still processed. A cancel returns
  // Failed at once, leaving the remaining children untouched.
  template <typename Action>
  TOutcome ForChildren(const fs::path& folder, const fs::path& target, Action action) {
    std::error_code ec;
    const std::vector<fs::path> children = Children(folder, ec);
    TOutcome result = ec ? Fail(folder, target, ec) : TOutcome::Done;
    for (const fs::path& child : children) {
      const TOutcome outcome = action(child);
      if (outcome == TOutcome::Failed) {
        result = TOutcome::Failed;
      } else if (outcome == TOutcome::Skipped && result == TOutcome::Done) {
        result = TOutcome::Skipped;
      }
      if (cancelled_) {
        return TOutcome::Failed;
      }
    }
    return result;
  }

  TFileOperations& owner_;
  IFileProgress* progress_;
  bool withNames_;
  int conflict_;
  bool yesToAll_ = false;
  bool cancelled_ = false;
  // Files finished before the current Step, as passed to the window.
  int done_ = 0;
  std::vector<TFileError> errors_;
};

TFileOperations::TFileOperations(IRelocatorPrompts& prompts, IFileProgress* progress)
    : prompts_(prompts), progress_(progress) {
  // By default a plain filesystem rename; SetRenameFunction replaces it.
  rename_ = [](const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::rename(from, to, ec);
  };
}

// A pattern that matches nothing in an existing folder gives an empty list and true; a missing
// folder gives false with no error entry.
bool TFileOperations::CopyFiles(const QString& sourcePattern, const QString& destinationFolder,
                                int progress, int conflict, std::vector<fs::path>* transferred,
                                std::vector<TFileError>* errors) {
  std::vector<fs::path> items;
  return Expand(sourcePattern, items) &&
         Transfer(false, items, destinationFolder, progress, conflict, transferred, errors);
}

bool TFileOperations::MoveFiles(const QString& sourcePattern, const QString& destinationFolder,
                                int progress, int conflict, std::vector<fs::path>* transferred,
                                std::vector<TFileError>* errors) {
  std::vector<fs::path> items;
  return Expand(sourcePattern, items) &&
         Transfer(true, items, destinationFolder, progress, conflict, transferred, errors);
}

bool TFileOperations::CopyItems(const std::vector<fs::path>& items,
                                const QString& destinationFolder, int progress, int conflict,
                                std::vector<fs::path>* transferred,
                                std::vector<TFileError>* errors) {
  return Transfer(false, items, destinationFolder, progress, conflict, transferred, errors);
}

bool TFileOperations::Transfer(bool move, const std::vector<fs::path>& items,
                               const QString& destinationFolder, int progress, int conflict,
                               std::vector<fs::path>* transferred,
                               std::vector<TFileError>* errors) {
  // An empty destination fails without an error entry.
  if (destinationFolder.isEmpty()) {
    return false;
  }
  if (items.empty()) {
    return true;
  }
  fs::path folder = ToPath(destinationFolder);
  // "dest/" has an empty file name; its parent path is "dest".
  if (!folder.has_filename()) {
    folder = folder.parent_path();
  }
  std::error_code ec;
  // Errors here are ignored; the is_directory test below decides, and a file at that path fails as
  // not_a_directory.
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    if (errors != nullptr) {
      errors->push_back(
          TFileError{items.front(), folder, ec ? ec : Code(std::errc::not_a_directory)});
    }
    return false;
  }
  int total = 0;
  for (const fs::path& item : items) {
    total += CountFiles(item);
  }
  TRun run(*this, progress, conflict);
  run.Begin(move ? QStringLiteral("Moving files") : QStringLiteral("Copying files"), total);
  bool ok = true;
  for (const fs::path& item : items) {
    const fs::path target = folder / item.filename();
    // Onto itself, or a folder into its own sub-tree: the shell refuses too.
    if (fs::equivalent(item, target, ec)) {
      run.Fail(item, target, Code(std::errc::file_exists));
      ok = false;
      continue;
    }
    if (IsRealFolder(item) && IsWithin(folder, item)) {
      run.Fail(item, target, Code(std::errc::invalid_argument));
      ok = false;
      continue;
    }
    // Only Done items are listed as transferred; a merged folder with one skipped file is Skipped
    // and not listed.
    const TRun::TOutcome outcome = move ? run.Move(item, folder) : run.Copy(item, folder);
    if (outcome == TRun::TOutcome::Failed) {
      ok = false;
    } else if (outcome == TRun::TOutcome::Done && transferred != nullptr) {
      transferred->push_back(item);
    }
    if (run.Cancelled()) {
      break;
    }
  }
  run.End();
  // Errors are handed over even after a cancel.
  if (errors != nullptr) {
    errors->insert(errors->end(), run.Errors().begin(), run.Errors().end());
  }
  return ok && !run.Cancelled();
}

bool TFileOperations::DeleteFiles(const QString& pattern, int progress, bool toRecycleBin) {
  std::vector<fs::path> items;
  if (!Expand(pattern, items)) {
    return false;
  }
  return DeleteItems(items, progress, toRecycleBin);
}

bool TFileOperations::DeleteItems(const std::vector<fs::path>& items, int progress,
                                  bool toRecycleBin) {
  if (items.empty()) {
    return true;
  }
  int total = 0;
  for (const fs::path& item : items) {
    total += CountFiles(item);
  }
  // Deleting never meets a conflict, so the rule passed has no effect.
  TRun run(*this, progress, kConflictOverwrite);
  run.Begin(QStringLiteral("Deleting files"), total);
  bool ok = true;
  for (const fs::path& item : items) {
    if (!run.Delete(item, toRecycleBin)) {
      ok = false;
    }
    if (run.Cancelled()) {
      break;
    }
  }
  run.End();
  return ok && !run.Cancelled();
}

}  // namespace relocator
