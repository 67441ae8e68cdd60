#pragma once

// An instrument that answers from a script: per command its reply and the
// further blocks of a multi-block reply; a command without a script fails.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/measurement_queries.h"

class TScriptedQueries : public IMeasurementQueries {
 public:
  // Blocks[0] is the reply, the rest come one by one from NextBlock.
  // BreakAfter >= 0: NextBlock fails after that many further blocks.
  void Script(const std::string& command, std::vector<std::string> blocks, int breakAfter = -1) {
    scripts_[command] = {std::move(blocks), breakAfter};
  }
  void Remove(const std::string& command) { scripts_.erase(command); }

  bool Query(std::string_view command) override {
    asked.emplace_back(command);
    const auto it = scripts_.find(std::string(command));
    current_ = it == scripts_.end() ? nullptr : &it->second;
    next_ = 1;
    reply_ = current_ != nullptr ? current_->Blocks.front() : std::string();
    return current_ != nullptr;
  }
  std::string Reply() const override { return reply_; }
  int NextBlock() override {
    if (current_ == nullptr) {
      return -1;
    }
    if (current_->BreakAfter >= 0 && next_ > static_cast<std::size_t>(current_->BreakAfter)) {
      current_ = nullptr;
      return -1;
    }
    if (next_ >= current_->Blocks.size()) {
      current_ = nullptr;
      return 0;
    }
    reply_ = current_->Blocks[next_++];
    return 1;
  }

  std::vector<std::string> asked;

 private:
  struct TScript {
    std::vector<std::string> Blocks;
    int BreakAfter = -1;
  };
  std::map<std::string, TScript> scripts_;
  const TScript* current_ = nullptr;
  std::size_t next_ = 1;
  std::string reply_;
};
