#pragma once

// The printed parameter report: a parameter or backup file as readable text
// organised like the instrument's own menus. The selection (common settings,
// programs, help texts) and the file's origin (family, date, signature) are
// kept here; the window only binds them. The lines are built in memory and
// painted from there: no temporary file beside the program, whose folder
// is read-only once installed.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <string>

#include "common/ini_store.h"
#include "parameters/backup_file.h"
#include "parameters/parameter_set.h"
#include "parameters/report_layout.h"

class QPagedPaintDevice;
struct TManualOptions;
struct TProgramSettings;

// The print job's name.
inline constexpr char kParameterReportDocument[] = "Trivalon Geräteparameter";

// What the report takes from the program settings.
struct TReportOptions {
  bool AllPrograms = true;  // "Unbenannte Programme speichern"
  bool HelpTexts = false;   // "Hilfstexte speichern"
  int Connection = 0;       // 0 RS-232, 1 RS-485
  bool Halfduplex = false;
  int BaudIndex = 0;  // 9600 .. 57600
  int Parity = 0;     // "Keine", "Gerade", "Ungerade"
  bool Blockcheck = true;
  QChar DecimalChar = QLatin1Char(',');
};
TReportOptions ReportOptionsOf(const TProgramSettings& settings, const TManualOptions& manual);

enum class TSlotState {
  Absent,   // no section: disabled, unticked
  Unnamed,  // ticked only with "Alle Programme"
  Named,
};

// "Die Datei "%s" kann nicht gelesen werden." with the path.
QString UnreadableReportText(const std::string& path);

class TParameterReport {
 public:
  // Reads the file (Path in UTF-8) and sets the selection; false when it
  // cannot be read, which leaves the report empty.
  bool Open(const std::string& path, const TReportOptions& options);
  const std::string& Path() const { return path_; }

  bool HasCommon() const { return hasCommon_; }
  bool CommonTicked() const { return commonTicked_; }
  void SetCommonTicked(bool on) { commonTicked_ = on && hasCommon_; }
  TSlotState SlotState(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }
  // "07" or "07: Name" with blanks for "_".
  QString SlotCaption(int slot) const;
  bool SlotTicked(int slot) const { return ticked_[static_cast<std::size_t>(slot)]; }
  // An absent slot stays unticked.
  void SetSlotTicked(int slot, bool on);
  bool AllPrograms() const { return allPrograms_; }
  // Re-ticks every slot by its state.
  void SetAllPrograms(bool on);
  bool HelpTexts() const { return helpTexts_; }
  void SetHelpTexts(bool on) { helpTexts_ = on; }

  // kFamilyOktavis or kFamilyLevantis.
  int Family() const { return family_; }
  bool HasSecurity() const { return hasSecurity_; }
  // SECURITY/Info, or "UNKNOWN DEVICE TYPE. OKTAVIS 6148 ASSUMED."
  QString StatusText() const { return statusText_; }
  // 1 with Info, 0 without.
  int StatusSymbol() const { return statusSymbol_; }
  // "Datum: %s"; empty without SECURITY/Date.
  QString DateText() const { return dateText_; }
  // VerifySignature: 1 valid, 0 none, -1 invalid.
  int Signature() const { return signature_; }
  QString SignatureText() const;
  TVerdictColour SignatureColour() const { return VerdictColour(signature_); }

  // Rebuilds the lines from the file and the selection.
  void CreateReport();
  const QStringList& Lines() const { return lines_; }

 private:
  std::string path_;
  TIniStore file_;
  TReportOptions options_;
  TParameterSet set_;
  bool hasCommon_ = false;
  bool commonTicked_ = false;
  std::array<TSlotState, kProgramSlots> slots_{};
  std::array<bool, kProgramSlots> ticked_{};
  bool allPrograms_ = true;
  bool helpTexts_ = false;
  int family_ = kFamilyOktavis;
  bool hasSecurity_ = false;
  QString statusText_;
  int statusSymbol_ = 0;
  QString dateText_;
  int signature_ = 0;
  QStringList lines_;
};

// Lines of the report on one page, in DejaVu Sans Mono.
int ReportLinesPerPage();
int ReportPageCount(int lineCount);
// Lays the lines out on pages and paints them with the common header.
// Proceed is asked before each page (see PaintReport).
TPaintResult PaintReportLines(QPagedPaintDevice& device, const QStringList& lines,
                              const TReportHeader& header,
                              const std::function<bool(int page)>& proceed = {});
