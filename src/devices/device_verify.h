#pragma once

// Makes sure that the instrument answering at an entry's address is the one
// the entry describes, before anything is written to it. While it is not,
// a window waits for the operator to switch the right one on.

#include <QString>
#include <string>

#include "devices/device_entry.h"

class IUserPrompts;
class TLink;

enum TVerifyResult {
  kVerifyNoEntry = 0,
  kVerifyMatch = 1,
  kVerifyCancelled = 2,
  kVerifyIgnored = 5,
};

// Repeat interval of the query while the window waits.
inline constexpr int kVerifyRepeatMs = 1000;

class TDeviceVerifier;

// The window "Gerät nicht gefunden".
class IVerifyWindow {
 public:
  virtual ~IVerifyWindow() = default;
  // Shows the entry and the verifier's status text modally; repeats
  // verifier.Repeat() every kVerifyRepeatMs and closes with kVerifyMatch when
  // it returns true. "Ignorieren" closes with kVerifyIgnored, "Abbrechen"
  // with kVerifyCancelled.
  virtual int WaitForDevice(const TDeviceEntry& entry, TDeviceVerifier& verifier) = 0;
};

class TDeviceVerifier {
 public:
  enum class TWaiting { Answer, Compare };

  TDeviceVerifier(TLink& link, IUserPrompts& prompts) : link_(link), prompts_(prompts) {}

  // 0 without an entry, 1 when the expected instrument answers (at once or
  // while the window waits), 2 cancelled, 5 ignored.
  int Verify(const TDeviceEntry* entry, IVerifyWindow& window);

  // One repetition while the window waits: true when the expected instrument
  // answers now. In compare mode another answering instrument updates the
  // status text.
  bool Repeat();

  TWaiting Waiting() const { return waiting_; }
  const QString& StatusText() const { return status_; }
  // The last identification reply (Windows-1252), empty when none came.
  const std::string& IdentText() const { return identText_; }

 private:
  bool Query();
  bool Matches() const;
  void ShowMismatch();

  TLink& link_;
  IUserPrompts& prompts_;
  const TDeviceEntry* entry_ = nullptr;
  TWaiting waiting_ = TWaiting::Answer;
  QString status_;
  std::string identText_;
  std::string shownSerial_;
};
