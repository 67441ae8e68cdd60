/*
 * Supplies the data behind the station properties dialog for one device entry: captions, read-only
 * texts, statistics values and the editable fields as a TStationEdits. The constructor filters the
 * given list into duo candidates (every other entry) and group candidates (those not grouped).
 * GroupIndex and DuoIndex in TStationEdits point into those two lists, so InitialEdits and Store
 * must run on the same instance. InitialEdits turns the entry into edits, LeaveNext keeps Next and
 * Last consistent, and Store writes the edits back after asking before any storage box stays
 * unticked.
 */
#include "devices/station_properties.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "common/time_utils.h"
#include "devices/identification.h"
#include "platform/translation.h"

std::array<QString, kFlagBoxCount> FlagBoxCaptions() {
  return {Translate(QStringLiteral("Fenster IO")),
          Translate(QStringLiteral("Kurve IO")),
          Translate(QStringLiteral("Fenster NIO")),
          Translate(QStringLiteral("Kurve NIO")),
          Translate(QStringLiteral("Daten aus \"Numerisch 4\"")),
          Translate(QStringLiteral("Daten aus \"Numerisch 5\"")),
          Translate(QStringLiteral("Schalterbewertung auslesen")),
          Translate(QStringLiteral("Schaltflanken auslesen")),
          Translate(QStringLiteral("Daten schnell auslesen"))};
}

namespace {

// Firmware below this number counts as old for OldFirmware.
constexpr int32_t kFirstCurrentFirmware = 200101;
constexpr int kComponentModes = 2;
constexpr int kBatchModes = 4;
constexpr int kIndexModes = 7;
constexpr int kSecondsPerDay = 86400;

// The part index counts in 32 bits. A stored or typed number beyond that
// (the file may hold any text) is held at the nearest end, and so is its
// successor, so that "Nächste" never wraps to a negative number.
constexpr long long kIndexMin = std::numeric_limits<int32_t>::min();
constexpr long long kIndexMax = std::numeric_limits<int32_t>::max();

long long ClampIndex(long long value) {
  return std::clamp(value, kIndexMin, kIndexMax);
}

// An optional sign and decimal digits, nothing else.
std::optional<long long> IntegerOf(const QString& text) {
  const QString trimmed = text.trimmed();
  qsizetype i = 0;
  // The sign is read before the index moves past it; a leading "+" is accepted and ignored.
  const bool negative = i < trimmed.size() && trimmed[i] == u'-';
  if (i < trimmed.size() && (trimmed[i] == u'-' || trimmed[i] == u'+')) {
    ++i;
  }
  // An empty text or a bare sign is not a number.
  if (i == trimmed.size()) {
    return std::nullopt;
  }
  long long magnitude = 0;
  for (; i < trimmed.size(); ++i) {
    const char16_t c = trimmed[i].unicode();
    if (c < u'0' || c > u'9') {
      return std::nullopt;
    }
    // Saturates one past the 32-bit maximum so long digit strings cannot overflow: "99999999999"
    // stops at 2147483648 and is clamped to 2147483647, while "-2147483648" stays exact.
    magnitude = std::min(magnitude * 10 + (c - u'0'), kIndexMax + 1);
  }
  return ClampIndex(negative ? -magnitude : magnitude);
}

// A stored mode outside the list shows no selection and is kept on OK.
int ListChoice(int value, int count) {
  return value >= 0 && value < count ? value : -1;
}
// The -1 from ListChoice keeps whatever value was stored before.
int32_t StoredChoice(int choice, int32_t previous) {
  return choice >= 0 ? choice : previous;
}

std::string NameText(const QString& text) {
  return CutText(QStringToAnsi(text), kNameTextLength);
}

QStringList Captions(const std::vector<const TDeviceEntry*>& entries) {
  QStringList captions;
  for (const TDeviceEntry* e : entries) {
    captions << EntryCaption(e);
  }
  return captions;
}

}  // namespace

TStationProperties::TStationProperties(const TDeviceEntry& entry,
                                       std::vector<const TDeviceEntry*> list)
    : entry_(entry) {
  for (const TDeviceEntry* other : list) {
    // The serial number is the key: a copy of the entry in the list is the entry.
    if (other == nullptr || other == &entry || other->SerialNumber == entry.SerialNumber) {
      continue;
    }
    duoCandidates_.push_back(other);
    // Entries for which IsGrouped is true are left out of the group list but stay duo candidates.
    if (!IsGrouped(*other)) {
      groupCandidates_.push_back(other);
    }
  }
}

QString TStationProperties::Caption() const {
  return Translate(QStringLiteral("Eigenschaften für %1")).arg(EntryTitle(&entry_));
}

int TStationProperties::Address() const {
  // Keeps the address in 0..99 whatever is stored: 105 gives 5 and -7 gives 7. Store writes this
  // value back.
  return std::abs(entry_.Address % 100);
}

QString TStationProperties::SerialNumber() const {
  return AnsiToQString(entry_.SerialNumber);
}

QString TStationProperties::Firmware() const {
  return QString::number(entry_.FirmwareVersion);
}

TStatusImage TStationProperties::StatusImage(bool online, bool active) {
  if (!online) {
    return TStatusImage::Offline;
  }
  return active ? TStatusImage::Active : TStatusImage::Online;
}

QStringList TStationProperties::GroupCaptions() const {
  return Captions(groupCandidates_);
}

QStringList TStationProperties::DuoCaptions() const {
  return Captions(duoCandidates_);
}

bool TStationProperties::FlagEnabled(std::size_t box) const {
  // at throws for a box past kFlagBoxBits. Bit 4 needs firmware above 200100, and bits 5, 8 and 9
  // need the Levantis family.
  switch (kFlagBoxBits.at(box)) {
    case 4:
      return entry_.FirmwareVersion > 200100;
    case 5:
    case 8:
    case 9:
      return entry_.Family == kFamilyLevantis;
    default:
      return true;
  }
}

bool TStationProperties::OldFirmware() const {
  return entry_.FirmwareVersion < kFirstCurrentFirmware;
}

QString TStationProperties::IndexText(long long value) {
  // At least four digits, zero padded, with the sign in front: -5 gives "-0005", and 12345 stays
  // "12345".
  const QString digits = QStringLiteral("%1").arg(std::llabs(value), 4, 10, QLatin1Char('0'));
  return value < 0 ? QStringLiteral("-") + digits : digits;
}

void TStationProperties::LeaveNext(TStationEdits& edits) {
  // A readable Next is normalized and Last becomes one less: Next "42" gives Next "0042" and Last
  // "0041".
  const std::optional<long long> next = IntegerOf(edits.Next);
  if (!next) {
    // Nothing readable was entered: show the number that follows "Letzte" again.
    edits.Next = IndexText(ClampIndex(IntegerOf(edits.Last).value_or(0) + 1));
    return;
  }
  edits.Next = IndexText(*next);
  edits.Last = IndexText(ClampIndex(*next - 1));
}

QString TStationProperties::DateText() const {
  const int32_t day = entry_.DailyStatistics.Day;
  QString date = QStringLiteral("---");
  // Day 0 means no statistics day and shows "---".
  if (day != 0) {
    // Day numbers past 2047 wrap into the negative like every 32-bit stamp.
    const auto stamp =
        static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(day) * kSecondsPerDay));
    date = QString::fromStdString(DateTimeText(SecondsToDate(stamp), 8, 0, ""));
  }
  return Translate(QStringLiteral("Datum: %1")).arg(date);
}

namespace {

// Sums over the hour pairs; 64 bits so that full counters cannot overflow.
std::pair<long long, long long> HourSums(const TDailyStatistics& statistics) {
  long long io = 0;
  long long nio = 0;
  for (std::size_t i = 0; i < kHourCounters; ++i) {
    io += statistics.Counts[i].Io;
    nio += statistics.Counts[i].Nio;
  }
  return {io, nio};
}

std::vector<double> CounterValues(const TDailyStatistics& statistics, std::size_t first,
                                  std::size_t count, bool nio) {
  std::vector<double> values;
  // Reads Counts[first] to Counts[first + count - 1]; the program counters follow the
  // kHourCounters hour counters in the same array.
  for (std::size_t i = first; i < first + count; ++i) {
    values.push_back(nio ? statistics.Counts[i].Nio : statistics.Counts[i].Io);
  }
  return values;
}

}  // namespace

QString TStationProperties::CountText() const {
  const auto [io, nio] = HourSums(entry_.DailyStatistics);
  // The count adds IO and NIO over the hour counters only; program counters are not included.
  return Translate(QStringLiteral("Anzahl: %1")).arg(io + nio);
}

QString TStationProperties::IoText() const {
  return Translate(QStringLiteral("IO: %1")).arg(HourSums(entry_.DailyStatistics).first);
}

QString TStationProperties::NioText() const {
  return Translate(QStringLiteral("NIO: %1")).arg(HourSums(entry_.DailyStatistics).second);
}

std::vector<double> TStationProperties::HourValues(bool nio) const {
  return CounterValues(entry_.DailyStatistics, 0, kHourCounters, nio);
}

std::vector<double> TStationProperties::ProgramValues(bool nio) const {
  return CounterValues(entry_.DailyStatistics, kHourCounters, kProgramCounters, nio);
}

QString TStationProperties::OptionLines() const {
  QString lines;
  // One line per set bit among the low 16 bits of Hardware, lowest bit first, each followed by an
  // empty line.
  for (int bit = 0; bit < 16; ++bit) {
    if ((entry_.Hardware & (1u << bit)) != 0) {
      lines += QStringLiteral("* ") + HardwareOptionText(bit) + QStringLiteral("\n\n");
    }
  }
  return lines;
}

TStationEdits TStationProperties::InitialEdits() const {
  TStationEdits edits;
  edits.StationName = AnsiToQString(entry_.StationName);
  edits.Online = entry_.Online;
  edits.Active = entry_.Active;
  edits.GroupWith = IsGrouped(entry_);
  // When several candidates carry the GroupMaster serial, the last one wins; with none, GroupIndex
  // keeps its default.
  for (std::size_t i = 0; edits.GroupWith && i < groupCandidates_.size(); ++i) {
    if (groupCandidates_[i]->SerialNumber == entry_.GroupMaster) {
      edits.GroupIndex = static_cast<int>(i);
    }
  }
  edits.ComponentMode = ListChoice(entry_.ComponentMode, kComponentModes);
  edits.Component = AnsiToQString(entry_.Component);
  edits.BatchMode = ListChoice(entry_.BatchMode, kBatchModes);
  edits.Batch = AnsiToQString(entry_.Batch);
  edits.Remark = AnsiToQString(entry_.Remark);
  for (std::size_t box = 0; box < kFlagBoxCount; ++box) {
    // A box disabled for this instrument shows unticked even when its bit is stored.
    edits.Flags[box] = FlagEnabled(box) && (entry_.AcquisitionFlags & (1u << kFlagBoxBits[box]));
  }
  edits.IndexMode = ListChoice(entry_.IndexMode, kIndexModes);
  edits.Last = AnsiToQString(entry_.Index);
  // Next is Last plus one; an unreadable Last counts as 0, so Next then shows "0001".
  edits.Next = IndexText(ClampIndex(IntegerOf(edits.Last).value_or(0) + 1));
  edits.Duo = !entry_.DuoPartner.empty();
  for (std::size_t i = 0; edits.Duo && i < duoCandidates_.size(); ++i) {
    if (duoCandidates_[i]->SerialNumber == entry_.DuoPartner) {
      edits.DuoIndex = static_cast<int>(i);
    }
  }
  return edits;
}

void TStationProperties::Store(TDeviceEntry& entry, TStationEdits edits,
                               const std::function<bool(const QString&)>& confirmUser) const {
  bool complete = true;
  // All of the first kStorageBoxCount boxes must be ticked for the recording to count as complete.
  for (std::size_t box = 0; box < kStorageBoxCount; ++box) {
    complete = complete && edits.Flags[box];
  }
  if (!complete) {
    const QString question =
        Translate(
            QStringLiteral("Achtung! Die Messdaten werden nicht vollständig aufgezeichnet.")) +
        QLatin1Char('\n') + Translate(QStringLiteral("Möchten Sie die Einstellungen übernehmen?"));
    // Without a callback, or when the user declines, every storage box is ticked again before
    // storing.
    if (!confirmUser || !confirmUser(question)) {
      for (std::size_t box = 0; box < kStorageBoxCount; ++box) {
        edits.Flags[box] = true;
      }
    }
  }

  entry.Address = Address();
  entry.StationName = NameText(edits.StationName);
  entry.Online = edits.Online;
  entry.Active = edits.Active;
  entry.Remark = NameText(edits.Remark);

  // kAlwaysSetFlag is set on every store, whatever the boxes say.
  uint32_t flags = kAlwaysSetFlag;
  for (std::size_t box = 0; box < kFlagBoxCount; ++box) {
    // A disabled box shows unticked, so it clears its bit whatever it held.
    if (edits.Flags[box] && FlagEnabled(box)) {
      flags |= 1u << kFlagBoxBits[box];
    }
  }
  // Only the bits in kDialogFlagsMask are replaced; the other acquisition bits keep their values.
  entry.AcquisitionFlags = (entry.AcquisitionFlags & ~kDialogFlagsMask) | flags;

  // An index outside the candidate list counts as not grouped, which makes the entry its own group
  // master.
  const bool grouped = edits.GroupWith && edits.GroupIndex >= 0 &&
                       edits.GroupIndex < static_cast<int>(groupCandidates_.size());
  entry.GroupMaster =
      grouped ? groupCandidates_[static_cast<std::size_t>(edits.GroupIndex)]->SerialNumber
              : entry.SerialNumber;
  // An unticked Duo box or an index outside the candidate list clears the partner.
  const bool duo =
      edits.Duo && edits.DuoIndex >= 0 && edits.DuoIndex < static_cast<int>(duoCandidates_.size());
  entry.DuoPartner =
      duo ? duoCandidates_[static_cast<std::size_t>(edits.DuoIndex)]->SerialNumber : std::string();

  entry.ComponentMode = StoredChoice(edits.ComponentMode, entry.ComponentMode);
  entry.Component = NameText(edits.Component);
  entry.BatchMode = StoredChoice(edits.BatchMode, entry.BatchMode);
  entry.Batch = NameText(edits.Batch);
  entry.IndexMode = StoredChoice(edits.IndexMode, entry.IndexMode);
  const std::optional<long long> next = IntegerOf(edits.Next);
  // With NextEnabled for the index mode and a readable Next, the stored index is Next minus one
  // ("42" stores "0041"); otherwise Last is stored as typed, cut to the name length.
  entry.Index = NameText(NextEnabled(edits.IndexMode) && next ? IndexText(ClampIndex(*next - 1))
                                                              : edits.Last);
}
