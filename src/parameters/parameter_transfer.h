#pragma once

// Moves a parameter set between the editor and one instrument: the read and
// write sequences of the common settings and of a measurement program, each
// bracketed by "em 0" / "em 1" and run inside the command batch, which shows
// progress, can be cancelled and lists refused set commands.

#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

#include "parameters/parameter_set.h"

class TLink;
class TProtocolBatch;

// The instrument the editor talks to. Address changes when "wu" rewrote it.
struct TDeviceContext {
  int Address = 0;
  int Family = kFamilyOktavis;
  int Level = 0;
  bool Profibus = false;  // identification hardware code above 1
  // What "rp" read in ReadCommonSettings; -1 unknown. ReadProgram restores
  // it, never the edited field.
  int ActiveProgram = -1;
};

// What "wu" needs of the program settings.
struct TInterfaceSettings {
  int Interface = 0;           // 0 RS-232, 1 RS-485
  std::string Baud = "57600";  // "9600" .. "57600"
  int Parity = 0;              // 0 none, 1 even, 2 odd
};

struct TTransferOptions {
  bool HelpTexts = false;  // "Hilfstexte speichern"
  TInterfaceSettings Interface;
  // The editor writes the common settings to every listed instrument: the
  // active program is left alone (the field is hidden there), and "dw"/"ks"
  // go only to instruments that have inverse display / curve family.
  bool AllDevices = false;
};

class TParameterTransfer {
 public:
  TParameterTransfer(TLink& link, TProtocolBatch& batch, TDeviceContext& device,
                     const TTransferOptions& options)
      : link_(link), batch_(batch), device_(device), options_(options) {}

  // Into the set only when the whole read succeeded (a scratch copy takes
  // the replies); on success the device context knows the active program.
  bool ReadCommonSettings(TParameterSet& set);
  // On success the slot holds the instrument's program and is present with
  // its calibrate flag set; otherwise the set is unchanged.
  bool ReadProgram(TParameterSet& set, int slot);
  // The selected slots, the active program, the selected groups and last
  // the address, to the device context's instrument.
  bool WriteSettings(const TParameterSet& set);

  // The count WriteSettings starts the batch with: the figures operators
  // know (per program 33, or 64 OKTAVIS / 75 LEVANTIS plus 100 with help
  // texts), which the sequence may overrun by a few steps; the bar then stops
  // at its maximum. The editor's Cancel asks from 4 on. This one takes the
  // family from the set.
  static int WriteStepCount(const TParameterSet& set, bool helpTexts);
  // For the family of the device context.
  static int WriteStepCount(const TParameterSet& set, const TDeviceContext& device,
                            const TTransferOptions& options);
  static int ReadProgramStepCount(int family, int function, bool helpTexts);

  // With a list, WriteSettings sends nothing: every command text is
  // appended to it and counts as acknowledged ("wu" moves the device
  // context as a real one would). Null switches back to sending.
  void SetDryRun(std::vector<std::string>* commands) { dryRun_ = commands; }
  // Progress steps of the last dry run.
  int DryRunSteps() const { return dryRunSteps_; }

  // Replies that could not be taken apart: description, command, "Antwort
  // unlesbar", reply. A read that met one fails.
  const QStringList& Unreadable() const { return unreadable_; }

 private:
  void WriteProgram(const TParameterSet& set, int slot);
  void WriteCommonGroups(const TParameterSet& set);
  void WriteAddress(const TParameterSet& set);
  bool ReadProgramValues(TProgramRec& program, int slot);
  void ReadWindows(TProgramRec& program, int slot);
  // The active program number "rp" gave, or -1.
  int ReadCommonValues(TCommonSettings& common);

  // Transfers through the batch (or into the dry-run list).
  bool Plain(std::string_view command);
  bool Listed(std::string_view command);
  // Empties the reply buffer first, so that a failed query never parses
  // what an earlier reply left; Reply is empty when the query failed.
  bool Query(std::string_view command, std::string& reply);
  void Step(int delta);
  void Start(int count);
  int Finish();

  // Program and common values from replies; false (and listed) when the
  // reply cannot be taken apart.
  bool TakeProgramValue(TProgramRec& program, std::string_view key, std::string_view command,
                        std::string_view reply);
  bool TakeCommonValue(TCommonSettings& common, std::string_view key, std::string_view command,
                       std::string_view reply);
  // The first token of one list entry's reply, or Failed when the query
  // failed; an entry that is no list item is listed.
  std::string ListEntry(std::string_view key, std::string_view command, bool ok,
                        std::string_view reply, std::string_view failed);
  void NoteUnreadable(std::string_view command, std::string_view reply);

  TLink& link_;
  TProtocolBatch& batch_;
  TDeviceContext& device_;
  TTransferOptions options_;
  QStringList unreadable_;
  std::vector<std::string>* dryRun_ = nullptr;
  int dryRunSteps_ = 0;
};
