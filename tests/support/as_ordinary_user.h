#pragma once

#include <sys/types.h>

#include <filesystem>

// Lets permissions count for this thread as for an ordinary user. Root hands
// `tree` to "nobody" and takes that file-system identity, which also drops
// its right to override permissions; another user is ordinary already.
class TAsOrdinaryUser {
 public:
  explicit TAsOrdinaryUser(const std::filesystem::path& tree);
  ~TAsOrdinaryUser();
  TAsOrdinaryUser(const TAsOrdinaryUser&) = delete;
  TAsOrdinaryUser& operator=(const TAsOrdinaryUser&) = delete;

  // False when root could not take the other identity.
  bool Ready() const { return ready_; }

 private:
  bool ready_ = false;
};
