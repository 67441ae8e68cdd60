#pragma once

#include <QString>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "message/event_file.h"
#include "message/message_prompts.h"
#include "support/as_ordinary_user.h"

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

// Three events of the export plug-in, as the golden display text shows them.
std::vector<TExportEvent> SampleExportEvents();

// Writes the events to "QsStat.sta" in folder the way the plug-in does.
bool WriteExportEvents(const QString& folder, const std::vector<TExportEvent>& events);

// An unscrambled record of exactly size bytes (at least 5), marked by the
// last digit of n.
std::string RecordOfSize(std::size_t size, int n);
