#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

#include <QString>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "message/event_file.h"
#include "message/message_prompts.h"

// Stands in for the desktop and records what the user would have met.
class TRecordingPrompts : public IMessagePrompts {
 public:
  struct TBox {
    QString caption;
    QString text;
  };

  void Beep() override { ++beeps; }
  void MessageBox(const QString& caption, const QString& text) override {
    boxes.push_back({caption, text});
  }
  bool OpenPage(const QString& file) override {
    pages.push_back(file);
    return pageOpens;
  }
  void LogFailure(const QString& text) override { logged.push_back(text); }

  int beeps = 0;
  std::vector<TBox> boxes;
  std::vector<QString> pages;
  std::vector<QString> logged;
  bool pageOpens = true;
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

// Three events of the export plug-in, as the golden display text shows them.
std::vector<TExportEvent> SampleExportEvents();

// Writes the events to "QsStat.sta" in folder the way the plug-in does.
bool WriteExportEvents(const QString& folder, const std::vector<TExportEvent>& events);

// An unscrambled record of exactly size bytes (at least 5), marked by the
// last digit of n.
std::string RecordOfSize(std::size_t size, int n);
