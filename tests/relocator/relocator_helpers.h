#pragma once

// Fakes and fixtures shared by the relocator tests.

#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "relocator/file_operations.h"
#include "support/temp_folder.h"

// Failure messages show texts, not UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace relocator_test {

// Answers conflict questions in order; records questions and errors. With
// no answer left it cancels (and keeps a fuller settings file), so an
// unexpected question cannot pass unseen.
class TScriptedPrompts : public relocator::IRelocatorPrompts {
 public:
  void Answer(relocator::TConflictAnswer answer) { answers_.push_back(answer); }
  void AnswerSettings(bool replace) { settingsAnswers_.push_back(replace); }

  relocator::TConflictAnswer AskReplace(const QString& existingFile,
                                        const QString& incomingFile) override {
    asked.push_back({existingFile, incomingFile});
    if (answers_.empty()) {
      return relocator::TConflictAnswer::Cancel;
    }
    const relocator::TConflictAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  bool AskReplaceSettings(const QString& existingFile, int existingEntries,
                          const QString& incomingFile, int incomingEntries) override {
    askedSettings.push_back({existingFile, existingEntries, incomingFile, incomingEntries});
    if (settingsAnswers_.empty()) {
      return false;
    }
    const bool replace = settingsAnswers_.front();
    settingsAnswers_.pop_front();
    return replace;
  }
  void ShowError(const QString& text) override { errors.push_back(text); }

  struct TAsked {
    QString existing;
    QString incoming;
  };
  struct TAskedSettings {
    QString existing;
    int existingEntries;
    QString incoming;
    int incomingEntries;
  };
  std::vector<TAsked> asked;
  std::vector<TAskedSettings> askedSettings;
  std::vector<QString> errors;

 private:
  std::deque<relocator::TConflictAnswer> answers_;
  std::deque<bool> settingsAnswers_;
};

// Records what a progress window would show; may cancel at a given step.
class TRecordingProgress : public relocator::IFileProgress {
 public:
  void Begin(const QString& caption, int total, bool withNames) override {
    captions.push_back(caption);
    totals.push_back(total);
    this->withNames.push_back(withNames);
  }
  bool Step(int done, const QString& from, const QString& toFolder) override {
    steps.push_back({done, from, toFolder});
    return !(cancelAtStep && steps.size() == *cancelAtStep);
  }
  void End() override { ++ends; }

  struct TStep {
    int done;
    QString from;
    QString toFolder;
  };
  std::vector<QString> captions;
  std::vector<int> totals;
  std::vector<bool> withNames;
  std::vector<TStep> steps;
  std::optional<std::size_t> cancelAtStep;
  int ends = 0;
};

// Points HOME and the XDG variables at a temporary home (and an empty
// system configuration folder) and restores them afterwards.
class TTempHome {
 public:
  TTempHome() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::filesystem::create_directories(Home());
    std::filesystem::create_directories(SystemConfig());
    setenv("HOME", Home().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_CONFIG_DIRS", SystemConfig().c_str(), 1);
  }
  ~TTempHome() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  TTempHome(const TTempHome&) = delete;
  TTempHome& operator=(const TTempHome&) = delete;

  std::string Home() const { return (folder_.Path() / "home").string(); }
  std::string SystemConfig() const { return (folder_.Path() / "etc-xdg").string(); }
  std::filesystem::path Root() const { return folder_.Path(); }

 private:
  TTempFolder folder_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Lets permissions count for this thread as for an ordinary user. Root hands
// `tree` to "nobody" and takes that file-system identity, which also drops
// its right to override permissions; another user is ordinary already.
class TAsOrdinaryUser {
 public:
  explicit TAsOrdinaryUser(const std::filesystem::path& tree) {
    if (::geteuid() != 0) {
      ready_ = true;
      return;
    }
    std::error_code ec;
    bool owned = ::lchown(tree.c_str(), kNobody, kNobody) == 0;
    for (std::filesystem::recursive_directory_iterator it(tree, ec), end; !ec && it != end;
         it.increment(ec)) {
      owned = owned && ::lchown(it->path().c_str(), kNobody, kNobody) == 0;
    }
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    // An id that cannot be taken answers with the one in effect.
    ready_ = owned && !ec && ::setfsuid(static_cast<uid_t>(-1)) == kNobody;
  }
  ~TAsOrdinaryUser() {
    if (::geteuid() == 0) {
      ::setfsuid(0);
      ::setfsgid(0);
    }
  }
  TAsOrdinaryUser(const TAsOrdinaryUser&) = delete;
  TAsOrdinaryUser& operator=(const TAsOrdinaryUser&) = delete;

  // False when root could not take the other identity.
  bool Ready() const { return ready_; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool ready_ = false;
};

}  // namespace relocator_test

namespace relocator_test {

// Writes a file, creating its folders.
inline void Put(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  WriteFileBytes(file, bytes);
}

// Every file below `folder`: relative path -> content.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file()) {
      files[std::filesystem::relative(it->path(), folder).string()] = ReadFileBytes(it->path());
    }
  }
  return files;
}

inline QString Folder(const std::filesystem::path& path) {
  return QString::fromStdString(path.string()) + QLatin1Char('/');
}

}  // namespace relocator_test
