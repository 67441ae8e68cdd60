#pragma once

// Fakes and fixtures shared by the relocator tests.

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "relocator/file_operations.h"
#include "support/as_ordinary_user.h"
#include "support/temp_folder.h"

// Failure messages show texts, not UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace relocator_test {

// Answers conflict questions in order; records questions and errors. With
// no answer left it cancels (and keeps the settings files in the new
// folder), so an unexpected question cannot pass unseen.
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
  bool AskReplaceSettingsFiles(const std::vector<relocator::TSettingsReplacement>& files) override {
    askedSettings.push_back(files);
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
  std::vector<TAsked> asked;
  std::vector<std::vector<relocator::TSettingsReplacement>> askedSettings;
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
