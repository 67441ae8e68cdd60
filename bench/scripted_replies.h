#pragma once

// The instrument's replies by command for the protocol benches; a
// multi-block reply gives its further blocks one by one. No link, so the
// benches measure the writer and the reader alone.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/measurement_queries.h"

class TScriptedQueries : public IMeasurementQueries {
 public:
  std::map<std::string, std::vector<std::string>, std::less<>> Replies;

  bool Query(std::string_view command) override {
    const auto found = Replies.find(command);
    if (found == Replies.end() || found->second.empty()) {
      blocks_ = nullptr;
      reply_.clear();
      return false;
    }
    blocks_ = &found->second;
    next_ = 1;
    reply_ = found->second.front();
    return true;
  }
  std::string Reply() const override { return reply_; }
  int NextBlock() override {
    if (blocks_ == nullptr || next_ >= blocks_->size()) {
      reply_.clear();
      return 0;
    }
    reply_ = (*blocks_)[next_++];
    return 1;
  }

 private:
  const std::vector<std::string>* blocks_ = nullptr;
  std::size_t next_ = 1;
  std::string reply_;
};
